/*
 * Turns the bytes of a connection into whole text messages, and text into server frames.
 * ReadTextMessage loops over ReadFrame, which checks each header before taking the payload, and it
 * deals with control frames between fragments itself, so its caller sees only text or the end. A
 * broken rule goes through FailConnection, and the empty optional that follows tells the caller to
 * stop reading. A fragmented message is held in locals, so nothing is carried from one call to the
 * next.
 */
#include "WebSocketFrames.h"

namespace vx::net {

namespace {

// How long a closing connection waits for its last frame to leave.
constexpr int kCloseFlushMs = 1000;

bool IsControl(TOpcode pOpcode) {
    return static_cast<uint8_t>(pOpcode) >= 8;
}

// RFC 6455 reserves 3 to 7 and 11 to 15, so those are refused rather than skipped.
bool IsKnown(uint8_t pOpcode) {
    return pOpcode <= 2 || (pOpcode >= 8 && pOpcode <= 10);
}

// The code goes out high byte first: 1002 is 0x03EA, sent as 03 EA.
std::string CloseBody(TCloseCode pCode) {
    const auto code = static_cast<uint16_t>(pCode);
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Returns the empty value so that a reader of either optional type can close and leave in one
// statement.
std::nullopt_t Fail(TTcpConnection& pConn, TCloseCode pCode) {
    FailConnection(pConn, pCode);
    return std::nullopt;
}

} // namespace

void FailConnection(TTcpConnection& pConn, TCloseCode pCode) {
    // The close frame is queued first, since the next call ends the connection once what is queued
    // has left or the time is up.
    pConn.Send(EncodeFrame(TOpcode::Close, CloseBody(pCode)));
    pConn.AbortAfterSending(kCloseFlushMs);
}

std::optional<TFrame> ReadFrame(TTcpConnection& pConn) {
    uint8_t head[2];
    if (!pConn.ReadBytes(head, 2)) return std::nullopt;
    TFrame frame;
    frame.Fin = (head[0] & 0x80) != 0;
    const uint8_t opcode = head[0] & 0x0F;
    frame.Opcode = static_cast<TOpcode>(opcode);
    const bool masked = (head[1] & 0x80) != 0;
    uint64_t length = head[1] & 0x7F;
    // Judged from the first two bytes alone, before any extended length is read. The 0x70 bits are
    // the reserved ones, and a client must mask every frame.
    if ((head[0] & 0x70) != 0 || !IsKnown(opcode) || !masked) return Fail(pConn, TCloseCode::ProtocolError);
    if (IsControl(frame.Opcode) && (!frame.Fin || length > 125))
        return Fail(pConn, TCloseCode::ProtocolError);
    // 126 and 127 are markers, not lengths: two or eight bytes follow, high byte first, so 01 2C
    // gives 300.
    if (length >= 126) {
        uint8_t ext[8];
        const size_t n = length == 126 ? 2 : 8;
        if (!pConn.ReadBytes(ext, n)) return std::nullopt;
        // Clears the marker, which would otherwise be shifted into the result.
        length = 0;
        for (size_t i = 0; i < n; ++i)
            length = (length << 8) | ext[i];
        if (length >> 63) return Fail(pConn, TCloseCode::ProtocolError);
    }
    // Refused before anything of it is awaited.
    if (length > static_cast<uint64_t>(kMaxFramePayload)) return Fail(pConn, TCloseCode::TooBig);
    uint8_t mask[4];
    if (!pConn.ReadBytes(mask, 4)) return std::nullopt;
    // The limit above keeps this allocation to 64 KiB, whatever length the peer declared.
    frame.Payload.resize(static_cast<size_t>(length));
    if (!pConn.ReadBytes(reinterpret_cast<uint8_t*>(frame.Payload.data()), frame.Payload.size()))
        return std::nullopt;
    // The four mask bytes repeat over the payload, so byte 5 is XORed with mask[1].
    for (size_t i = 0; i < frame.Payload.size(); ++i)
        frame.Payload[i] = static_cast<char>(frame.Payload[i] ^ mask[i % 4]);
    return frame;
}

std::string EncodeFrame(TOpcode pOpcode, std::string_view pPayload) {
    const uint64_t len = pPayload.size();
    std::string frame;
    // Ten is the longest header: two bytes and an eight-byte length.
    frame.reserve(pPayload.size() + 10);
    frame.push_back(static_cast<char>(0x80 | static_cast<uint8_t>(pOpcode)));
    if (len <= 125) {
        frame.push_back(static_cast<char>(len));
    } else if (len <= 65535) {
        // A length of 300 is written as 126, 01, 2C.
        frame.push_back(126);
        frame.push_back(static_cast<char>(len >> 8));
        frame.push_back(static_cast<char>(len & 0xFF));
    } else {
        frame.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((len >> shift) & 0xFF));
    }
    frame.append(pPayload);
    return frame;
}

std::optional<std::string> ReadTextMessage(TTcpConnection& pConn) {
    std::string text;
    enum { NoMessage, InText, InBinary } open = NoMessage; // the fragmented message under way
    for (;;) {
        auto frame = ReadFrame(pConn);
        if (!frame) return std::nullopt;
        switch (frame->Opcode) {
        case TOpcode::Ping:
            pConn.Send(EncodeFrame(TOpcode::Pong, frame->Payload));
            continue;
        case TOpcode::Pong:
            continue;
        // One byte cannot hold a status code, so it is answered with 1002; an empty body gets an
        // empty close.
        case TOpcode::Close:
            // Echo the peer's status code, as the closing handshake asks, then end.
            pConn.Send(EncodeFrame(TOpcode::Close, frame->Payload.size() == 1
                                                       ? CloseBody(TCloseCode::ProtocolError)
                                                       : std::string_view(frame->Payload).substr(0, 2)));
            pConn.AbortAfterSending(kCloseFlushMs);
            return std::nullopt;
        case TOpcode::Text:
        case TOpcode::Binary:
            // A new message may not start until the fragmented one has had its last frame.
            if (open != NoMessage) return Fail(pConn, TCloseCode::ProtocolError);
            if (frame->Opcode == TOpcode::Text && frame->Fin) return std::move(frame->Payload);
            // A binary message in one frame leaves the state alone and is dropped here.
            if (!frame->Fin) open = frame->Opcode == TOpcode::Text ? InText : InBinary;
            if (open == InText) text = std::move(frame->Payload);
            continue;
        case TOpcode::Continuation:
            if (open == NoMessage) return Fail(pConn, TCloseCode::ProtocolError);
            if (open == InText) {
                // Each frame passed the limit by itself, but two of 40,000 bytes together would
                // exceed it.
                if (text.size() + frame->Payload.size() > static_cast<size_t>(kMaxFramePayload))
                    return Fail(pConn, TCloseCode::TooBig);
                text += frame->Payload;
                if (frame->Fin) return text;
            }
            // Only binary fragments get this far with Fin set; their payloads were dropped as they
            // came.
            if (frame->Fin) open = NoMessage;
            continue;
        }
    }
}

bool WriteTextMessage(TTcpConnection& pConn, std::string_view pUtf8) {
    return pConn.Send(EncodeFrame(TOpcode::Text, pUtf8));
}

} // namespace vx::net
