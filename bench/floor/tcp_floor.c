/* The floor for the round-trip benchmark: one thread that reads a request of a fixed size with
 * blocking recv and answers with a fixed reply in one send, nothing else.
 * usage: tcp_floor PORT REQUEST_BYTES REPLY_FILE   (prints "listening" when ready) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const size_t request = (size_t)atoi(argv[2]);
    char reply[65536];
    FILE* f = fopen(argv[3], "rb");
    if (!f) return 3;
    const size_t replySize = fread(reply, 1, sizeof reply, f);
    fclose(f);
    const int l = socket(AF_INET, SOCK_STREAM, 0), on = 1;
    setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)atoi(argv[1]));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(l, (struct sockaddr*)&a, sizeof a) != 0 || listen(l, 16) != 0) return 4;
    printf("listening\n");
    fflush(stdout);
    for (;;) {
        const int c = accept(l, NULL, NULL);
        if (c < 0) continue;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buf[4096];
        for (;;) {
            size_t got = 0;
            long n = 1;
            while (got < request && (n = recv(c, buf, request - got, 0)) > 0)
                got += (size_t)n;
            if (n <= 0) break;
            send(c, reply, replySize, MSG_NOSIGNAL);
        }
        close(c);
    }
}
