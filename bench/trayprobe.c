// SPDX-License-Identifier: GPL-3.0-or-later
// trayprobe: the X side of bench/measure-app.sh.
//
//   trayprobe tray [TIMEOUT]             wait until an XEmbed system tray owns _NET_SYSTEM_TRAY_S<n>;
//                                        prints the owner window and the tray's toplevels
//   trayprobe launch [--gamma] [--timeout S] --out FILE -- CMD ARGS...
//                                        runs CMD and writes to FILE, as key=value pairs, the time
//                                        from exec to its icon being viewable inside the tray and
//                                        (with --gamma) to the first CRTC gamma ramp that differs
//                                        from the one read just before the exec; then stays as
//                                        CMD's parent until it ends (a TERM/INT/HUP is passed on)
//   trayprobe windows BASE PID...        counts the viewable top-level windows (or window manager
//                                        frames) holding a window made by the X client whose
//                                        resource base is BASE (0 for none) or carrying one of the
//                                        PIDs in _NET_WM_PID
//   trayprobe gamma                      prints, per CRTC, whether its ramps are the identity
//
// An icon is recognised without knowing anything about the program: after the exec, a viewable
// window inside the tray's own windows (those of the X client that owns the tray selection),
// created by an X client that had no window anywhere before the exec, can only be the program's
// icon, reparented into the tray (XEmbed). Under a window manager the tray's toplevel sits in a
// frame of the manager's client, and the program's own windows in frames too: neither is inside
// the tray's windows. A client is told by the resource-id base of its window ids. Polling every
// millisecond keeps the resolution far below the figures being measured.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static unsigned long idMask;

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void sleepMs(double ms)
{
    struct timespec ts = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&ts, NULL);
}

// Windows vanish while we walk the tree; those errors are expected and ignored.
static int ignoreErrors(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

static Display* openDisplay(void)
{
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "trayprobe: cannot open display\n");
        exit(2);
    }
    XSetErrorHandler(ignoreErrors);
    idMask = xcb_get_setup(XGetXCBConnection(d))->resource_id_mask;
    return d;
}

static unsigned long clientBase(Window w) { return w & ~idMask; }

// The client owning the tray selection (0 without a tray).
static unsigned long trayBase;

static Window trayOwner(Display* d)
{
    char name[64];
    snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(d));
    return XGetSelectionOwner(d, XInternAtom(d, name, False));
}

static Window* topLevels(Display* d, unsigned* count)
{
    Window root, parent, *children = NULL;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, count))
        *count = 0;
    return children;
}

static int viewable(Display* d, Window w, XWindowAttributes* a)
{
    return XGetWindowAttributes(d, w, a) && a->map_state == IsViewable;
}

// The clients (resource-id bases) with a window anywhere in the tree under `w`.
typedef struct {
    int count;
    unsigned long base[512];
} Clients;

static int knownClient(const Clients* c, unsigned long base)
{
    for (int i = 0; i < c->count; ++i)
        if (c->base[i] == base)
            return 1;
    return 0;
}

static void collectClients(Display* d, Window w, Clients* c, int depth)
{
    Window root, parent, *children = NULL;
    unsigned n = 0;
    if (!knownClient(c, clientBase(w)) && c->count < 512)
        c->base[c->count++] = clientBase(w);
    if (depth > 16 || !XQueryTree(d, w, &root, &parent, &children, &n))
        return;
    for (unsigned i = 0; i < n; ++i)
        collectClients(d, children[i], c, depth + 1);
    if (children)
        XFree(children);
}

// A viewable window of a client not in `old`, inside a window of the tray's client `tray`
// (`inTray`: `w` already is); 0 if there is none.
static Window trayIcon(Display* d, Window w, unsigned long tray, const Clients* old, int inTray, int depth)
{
    Window root, parent, *children = NULL, found = 0;
    unsigned n = 0;
    if (depth > 16 || !XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        const unsigned long base = clientBase(children[i]);
        XWindowAttributes a;
        if (inTray && base != tray && !knownClient(old, base) && viewable(d, children[i], &a))
            found = children[i];
        else
            found = trayIcon(d, children[i], tray, old, inTray || base == tray, depth + 1);
    }
    if (children)
        XFree(children);
    return found;
}

typedef struct {
    int count;
    RRCrtc crtc[16];
    XRRCrtcGamma* ramp[16];
} Ramps;

static void readRamps(Display* d, Ramps* r)
{
    r->count = 0;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    if (!res)
        return;
    for (int i = 0; i < res->ncrtc && r->count < 16; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(d, res, res->crtcs[i]);
        if (info && info->mode != None && info->noutput > 0) {
            r->crtc[r->count] = res->crtcs[i];
            r->ramp[r->count] = XRRGetCrtcGamma(d, res->crtcs[i]);
            r->count++;
        }
        if (info)
            XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
}

static int sameRamp(const XRRCrtcGamma* a, const XRRCrtcGamma* b)
{
    if (!a || !b || a->size != b->size)
        return a == b;
    size_t bytes = sizeof(unsigned short) * (size_t)a->size;
    return !memcmp(a->red, b->red, bytes) && !memcmp(a->green, b->green, bytes) && !memcmp(a->blue, b->blue, bytes);
}

// Number of CRTCs whose current ramps differ from the baseline.
static int changedRamps(Display* d, const Ramps* base)
{
    int changed = 0;
    for (int i = 0; i < base->count; ++i) {
        XRRCrtcGamma* g = XRRGetCrtcGamma(d, base->crtc[i]);
        if (!sameRamp(g, base->ramp[i]))
            changed++;
        if (g)
            XRRFreeGamma(g);
    }
    return changed;
}

static int cmdTray(int argc, char** argv)
{
    double timeout = argc > 0 ? atof(argv[0]) : 10;
    Display* d = openDisplay();
    double end = now() + timeout;
    Window owner;
    while (!(owner = trayOwner(d))) {
        if (now() > end) {
            fprintf(stderr, "trayprobe: no system tray appeared\n");
            return 1;
        }
        sleepMs(20);
    }
    // The tray's toplevel: the outermost window of the owner's client above the owner (under a
    // window manager its parent is the manager's frame).
    Window top = owner;
    for (;;) {
        Window root, parent, *children = NULL;
        unsigned n = 0;
        if (!XQueryTree(d, top, &root, &parent, &children, &n))
            break;
        if (children)
            XFree(children);
        if (parent == root || clientBase(parent) != clientBase(owner))
            break;
        top = parent;
    }
    printf("owner=0x%lx toplevel=0x%lx\n", owner, top);
    return 0;
}

static pid_t child;

static void passOn(int sig)
{
    if (child > 0)
        kill(child, sig);
}

static int cmdLaunch(int argc, char** argv)
{
    int gamma = 0;
    double timeout = 30;
    const char* out = NULL;
    int i = 0;
    for (; i < argc; ++i) {
        if (!strcmp(argv[i], "--gamma"))
            gamma = 1;
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout = atof(argv[++i]);
        else if (!strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (!out || i >= argc) {
        fprintf(stderr, "usage: trayprobe launch [--gamma] [--timeout S] --out FILE -- CMD ARGS...\n");
        return 2;
    }
    char** cmd = argv + i;

    Display* d = openDisplay();
    fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    const Window tray = trayOwner(d);
    trayBase = tray ? clientBase(tray) : 0;
    static Clients before;
    collectClients(d, DefaultRootWindow(d), &before, 0);
    Ramps baseline = {0};
    if (gamma)
        readRamps(d, &baseline);

    // Report the exec failing through a close-on-exec pipe: an empty read means it succeeded.
    int failPipe[2];
    if (pipe2(failPipe, O_CLOEXEC))
        return 2;
    struct sigaction sa = {0};
    sa.sa_handler = passOn;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);

    double start = now();
    child = fork();
    if (child == 0) {
        close(failPipe[0]);
        execvp(cmd[0], cmd);
        int err = errno;
        if (write(failPipe[1], &err, sizeof err) < 0) {
        }
        _exit(127);
    }
    close(failPipe[1]);
    int err = 0;
    if (read(failPipe[0], &err, sizeof err) > 0) {
        fprintf(stderr, "trayprobe: cannot run %s: %s\n", cmd[0], strerror(err));
        return 127;
    }
    close(failPipe[0]);

    double iconAt = -1, gammaAt = -1, allGammaAt = -1;
    Window icon = 0;
    int exited = 0, status = 0;
    while (now() - start < timeout) {
        if (!icon && tray) {
            icon = trayIcon(d, DefaultRootWindow(d), trayBase, &before, 0, 0);
            if (icon)
                iconAt = now();
        }
        if (gamma && allGammaAt < 0) {
            int changed = changedRamps(d, &baseline);
            if (changed > 0 && gammaAt < 0)
                gammaAt = now();
            if (changed == baseline.count && changed > 0)
                allGammaAt = now();
        }
        if (icon && (!gamma || allGammaAt >= 0))
            break;
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = 1;
            break;
        }
        sleepMs(1);
    }

    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    if (icon) {
        XWindowAttributes a;
        Window dummy;
        XGetWindowAttributes(d, icon, &a);
        XTranslateCoordinates(d, icon, DefaultRootWindow(d), 0, 0, &x, &y, &dummy);
        w = a.width;
        h = a.height;
    }
    FILE* f = fopen(out, "w");
    if (!f)
        return 2;
    fprintf(f, "pid=%d\nexited=%d\nicon_ms=%.1f\ngamma_ms=%.1f\nall_gamma_ms=%.1f\ncrtcs=%d\n", (int)child, exited,
            iconAt < 0 ? -1 : (iconAt - start) * 1000, gammaAt < 0 ? -1 : (gammaAt - start) * 1000,
            allGammaAt < 0 ? -1 : (allGammaAt - start) * 1000, baseline.count);
    fprintf(f, "icon_window=0x%lx\nicon_base=0x%lx\nicon_x=%d\nicon_y=%d\nicon_w=%u\nicon_h=%u\n", icon,
            icon ? clientBase(icon) : 0, x, y, w, h);
    fclose(f);
    XCloseDisplay(d);

    // Stay the parent so that the program is reaped and its exit status is seen.
    if (!exited) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether `w` or a window below it (a window manager's frame holds the client's window) is
// made by the client `base` or carries one of the PIDs in _NET_WM_PID.
static int ownWindow(Display* d, Window w, unsigned long base, Atom pidAtom, int argc, char** argv, int depth)
{
    if (base && clientBase(w) == base)
        return 1;
    // The program's icon sits inside the tray: that is no window of its own.
    if (trayBase && clientBase(w) == trayBase)
        return 0;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    int ours = 0;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1) {
        long pid = *(long*)data;
        for (int p = 1; p < argc; ++p)
            if (pid == atol(argv[p]))
                ours = 1;
    }
    if (data)
        XFree(data);
    if (ours || depth >= 2)
        return ours;
    Window root, parent, *children = NULL;
    unsigned n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !ours; ++i)
            ours = ownWindow(d, children[i], base, pidAtom, argc, argv, depth + 1);
        if (children)
            XFree(children);
    }
    return ours;
}

static int cmdWindows(int argc, char** argv)
{
    if (argc < 1)
        return 2;
    unsigned long base = strtoul(argv[0], NULL, 0);
    Display* d = openDisplay();
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Window tray = trayOwner(d);
    trayBase = tray ? clientBase(tray) : 0;
    unsigned n;
    Window* top = topLevels(d, &n);
    int count = 0;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!viewable(d, top[i], &a))
            continue;
        if (ownWindow(d, top[i], base, pidAtom, argc, argv, 0)) {
            count++;
            fprintf(stderr, "window 0x%lx %dx%d+%d+%d\n", top[i], a.width, a.height, a.x, a.y);
        }
    }
    printf("%d\n", count);
    return 0;
}

static int cmdGamma(void)
{
    Display* d = openDisplay();
    Ramps r;
    readRamps(d, &r);
    int allIdentity = 1;
    for (int i = 0; i < r.count; ++i) {
        int identity = r.ramp[i] && r.ramp[i]->size > 1;
        for (int k = 0; identity && k < r.ramp[i]->size; ++k) {
            long expect = (long)k * 65535 / (r.ramp[i]->size - 1);
            if (labs(r.ramp[i]->red[k] - expect) > 256 || labs(r.ramp[i]->green[k] - expect) > 256 ||
                labs(r.ramp[i]->blue[k] - expect) > 256)
                identity = 0;
        }
        printf("crtc=0x%lx size=%d identity=%d\n", r.crtc[i], r.ramp[i] ? r.ramp[i]->size : 0, identity);
        allIdentity &= identity;
    }
    return allIdentity ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && !strcmp(argv[1], "tray"))
        return cmdTray(argc - 2, argv + 2);
    if (argc >= 2 && !strcmp(argv[1], "launch"))
        return cmdLaunch(argc - 2, argv + 2);
    if (argc >= 2 && !strcmp(argv[1], "windows"))
        return cmdWindows(argc - 2, argv + 2);
    if (argc >= 2 && !strcmp(argv[1], "gamma"))
        return cmdGamma();
    fprintf(stderr, "usage: trayprobe tray|launch|windows|gamma ...\n");
    return 2;
}
