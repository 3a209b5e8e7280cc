/* Counts the frames drawn into one X window: every update of its contents the X server reports through
 * the DAMAGE extension. Damage reports that arrive within FRAME_GAP_MS of each other belong to one frame
 * (a frame may reach the server as several rectangles).
 *
 * frame_count WINDOW_ID
 *
 * Prints "ready" once it listens, then one line per frame, "<ms> <x> <y> <width> <height>": the time of
 * the frame's last report on CLOCK_MONOTONIC in milliseconds and the box of what it changed. Ends at
 * SIGTERM, or when the window goes away. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { FRAME_GAP_MS = 8 };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int gone = 0;

static int on_error(Display* display, XErrorEvent* error) {
    (void)display;
    if (error->error_code == BadWindow || error->error_code == BadDrawable) gone = 1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: frame_count WINDOW_ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "frame_count: cannot open the display\n");
        return 1;
    }
    int event_base, error_base;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "frame_count: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(on_error);
    Window window = (Window)strtoul(argv[1], NULL, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    // A new damage object reports the whole window once, as if it had just been drawn: not a frame.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    if (gone) {
        fprintf(stderr, "frame_count: no window %s\n", argv[1]);
        return 1;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    int open = 0, left = 0, top = 0, right = 0, bottom = 0;
    double last = 0;
    while (!gone) {
        if (!XPending(display)) {
            struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            if (poll(&fd, 1, open ? FRAME_GAP_MS : -1) == 0) {
                printf("%.0f %d %d %d %d\n", last, left, top, right - left, bottom - top);
                open = 0;
                continue;
            }
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify) gone = 1;
            if (event.type != event_base + XDamageNotify) continue;
            const XRectangle* area = &((XDamageNotifyEvent*)&event)->area;
            if (!open || area->x < left) left = area->x;
            if (!open || area->y < top) top = area->y;
            if (!open || area->x + area->width > right) right = area->x + area->width;
            if (!open || area->y + area->height > bottom) bottom = area->y + area->height;
            open = 1;
            last = now_ms();
        }
    }
    return 0;
}
