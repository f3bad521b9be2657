// Watches what a program's window shows, read back from the X server as fast
// as it can be grabbed (MIT-SHM), and says when it changes: the figures'
// eyes for first paints and speaking rings.
//
// Usage: window-watch PID [X,Y,W,H]
// Finds the first viewable window of at least 100 x 100 whose _NET_WM_PID is
// PID, then prints one JSON line per change, each stamped with the wall
// clock in milliseconds:
//   {"event":"window","id":..,"w":..,"h":..,"depth":..,"t":..}
//   {"ink":N,"rows":N,"ring":N,"t":..}
// ink: pixels the window paints at all; rows: the region's (the whole window
// unless given) pixels of a clear colour, as avatar discs are and the grey
// panels and texts around them are not (changes under 100 pixels are not
// told); ring: the region's pixels in the speaking ring's green. It ends
// when stdin ends or on SIGTERM, printing {"event":"grabs","n":..,"ms":..}:
// how many pictures it took and the mean time between two.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace {

volatile std::sig_atomic_t stopping = 0;
bool x_failed = false;

int note_x_error(Display*, XErrorEvent*) {
    x_failed = true;
    return 0;
}

double wall_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

bool stdin_ended() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) return false;
    char c;
    return ::read(STDIN_FILENO, &c, 1) <= 0;
}

std::optional<unsigned long> pid_of(Display* d, Window w) {
    static const Atom wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(d, w, wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data &&
        count == 1 && format == 32)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return pid;
}

Window find_window(Display* d, Window under, unsigned long pid) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, under, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
        if (a.width >= 100 && a.height >= 100 && pid_of(d, kids[i]) == pid) found = kids[i];
        else found = find_window(d, kids[i], pid);
    }
    if (kids) XFree(kids);
    return found;
}

// A clear colour, not a grey: nearly opaque, its channels well apart.
bool coloured(unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a < 128) return false;
    const unsigned high = std::max({r, g, b}) * 255 / a, low = std::min({r, g, b}) * 255 / a;
    return high - low >= 48;
}

// The ring's green (#23a55a), also where it is drawn translucent: colours are
// compared after taking the alpha out, more loosely the fainter the pixel.
bool ring_green(unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a < 8) return false;
    r = r * 255 / a, g = g * 255 / a, b = b * 255 / a;
    const int tolerance = 16 + int(510 / a);
    auto near = [&](unsigned v, int want) { return std::abs(int(v) - want) <= tolerance; };
    return near(r, 0x23) && near(g, 0xa5) && near(b, 0x5a);
}

struct Area {
    int x = 0, y = 0, w = 1 << 20, h = 1 << 20;
};

struct Counts {
    long ink = 0, rows = 0, ring = 0;
};

class Grabber {
public:
    Grabber(Display* d, Window w, const XWindowAttributes& a) : d_(d), w_(w), width_(a.width), height_(a.height), depth_(a.depth) {
        image_ = XShmCreateImage(d, a.visual, unsigned(a.depth), ZPixmap, nullptr, &shm_, unsigned(a.width), unsigned(a.height));
        shm_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * std::size_t(image_->height), IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(d, &shm_);
        XSync(d, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~Grabber() {
        XShmDetach(d_, &shm_);
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
    }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    std::optional<Counts> grab(const Area& region) {
        x_failed = false;
        if (!XShmGetImage(d_, w_, image_, 0, 0, AllPlanes) || x_failed) return std::nullopt;
        Counts c;
        const bool alpha = depth_ == 32;
        for (int y = 0; y < height_; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(image_->data + std::size_t(y) * std::size_t(image_->bytes_per_line));
            const bool row_in = y >= region.y && y < region.y + region.h;
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t px = line[x];
                const unsigned a = alpha ? px >> 24 : 255;
                if (alpha ? a == 0 : (px & 0xffffff) == 0) continue;
                ++c.ink;
                if (!row_in || x < region.x || x >= region.x + region.w) continue;
                const unsigned r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
                if (coloured(r, g, b, a)) ++c.rows;
                if (ring_green(r, g, b, a)) ++c.ring;
            }
        }
        return c;
    }

private:
    Display* d_;
    Window w_;
    int width_, height_, depth_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window-watch PID [X,Y,W,H]\n");
        return 2;
    }
    const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
    Area region;
    if (argc > 2 && std::sscanf(argv[2], "%d,%d,%d,%d", &region.x, &region.y, &region.w, &region.h) != 4) {
        std::fprintf(stderr, "window-watch: the region is X,Y,W,H\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { stopping = 1; });
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "window-watch: no display\n");
        return 1;
    }
    if (!XShmQueryExtension(d)) {
        std::fprintf(stderr, "window-watch: the X server has no MIT-SHM\n");
        return 1;
    }
    XSetErrorHandler(note_x_error);
    long grabs = 0;
    const double started = wall_ms();
    while (!stopping && !stdin_ended()) {
        const Window w = find_window(d, DefaultRootWindow(d), pid);
        XWindowAttributes a;
        if (!w || !XGetWindowAttributes(d, w, &a)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        std::printf("{\"event\":\"window\",\"id\":%lu,\"w\":%d,\"h\":%d,\"depth\":%d,\"t\":%.3f}\n", w, a.width, a.height, a.depth, wall_ms());
        std::fflush(stdout);
        Grabber grabber(d, w, a);
        std::optional<Counts> last;
        double checked = wall_ms();
        while (!stopping) {
            const std::optional<Counts> now = grabber.grab(region);
            if (!now) break;  // gone or resized: found again
            ++grabs;
            const double t = wall_ms();
            if (!last || now->ring != last->ring || (now->ink == 0) != (last->ink == 0) || std::labs(now->rows - last->rows) >= 100) {
                std::printf("{\"ink\":%ld,\"rows\":%ld,\"ring\":%ld,\"t\":%.3f}\n", now->ink, now->rows, now->ring, t);
                std::fflush(stdout);
                last = now;
            }
            if (t - checked > 200) {
                checked = t;
                XWindowAttributes again;
                if (stdin_ended() || !XGetWindowAttributes(d, w, &again) || again.width != grabber.width() ||
                    again.height != grabber.height() || again.map_state != IsViewable)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::printf("{\"event\":\"grabs\",\"n\":%ld,\"ms\":%.3f}\n", grabs, grabs ? (wall_ms() - started) / double(grabs) : 0.0);
    XCloseDisplay(d);
    return 0;
}
