/* The floor for the CPU benchmark: the least a program can do to turn aim messages into pointer
 * moves. One client over plain TCP (no WebSocket), blocking reads, "*1MxxxxYYYY;" parsed in place,
 * every client in one poll loop, one XTest motion per message followed by XSync, as the real backend does, so the move has
 * reached the X server when the call returns.
 * usage: xtest_floor PORT   (DISPLAY names the X server) */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int field(const char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 3;
    const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    const int l = socket(AF_INET, SOCK_STREAM, 0), on = 1;
    setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)atoi(argv[1]));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(l, (struct sockaddr*)&a, sizeof a) != 0 || listen(l, 16) != 0) return 4;
    printf("listening\n");
    fflush(stdout);
    /* Every client in one poll loop: index 0 is the listener. */
    struct pollfd fds[64] = {{l, POLLIN, 0}};
    char bufs[64][4096];
    size_t have[64] = {0};
    int count = 1;
    for (;;) {
        if (poll(fds, (nfds_t)count, -1) <= 0) continue;
        if ((fds[0].revents & POLLIN) && count < 64) {
            const int c = accept(l, NULL, NULL);
            if (c >= 0) {
                fds[count] = (struct pollfd){c, POLLIN, 0};
                have[count++] = 0;
            }
        }
        for (int k = 1; k < count; ++k) {
            if (!fds[k].revents) continue;
            char* buf = bufs[k];
            const long n = recv(fds[k].fd, buf + have[k], sizeof bufs[k] - have[k], 0);
            if (n <= 0) {
                close(fds[k].fd);
                fds[k] = fds[--count];
                have[k] = have[count];
                memcpy(bufs[k], bufs[count], have[k]);
                --k;
                continue;
            }
            have[k] += (size_t)n;
            size_t start = 0;
            for (size_t i = 0; i < have[k]; ++i) {
                if (buf[i] != ';') continue;
                const char* m = buf + start;
                if (i - start == 11 && m[0] == '*' && m[2] == 'M') {
                    const int x = field(m + 3), y = field(m + 7);
                    if (x >= 0 && y >= 0) {
                        XTestFakeMotionEvent(d, -1, width * x / 9999, height * y / 9999, CurrentTime);
                        XSync(d, False);
                    }
                }
                start = i + 1;
            }
            memmove(buf, buf + start, have[k] - start);
            have[k] -= start;
        }
    }
}
