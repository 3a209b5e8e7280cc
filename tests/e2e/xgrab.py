"""A window's pixels straight from the X server (XGetImage through ctypes): a few milliseconds a grab,
so a frame that stands on screen for a tenth of a second is not missed; and the root window's colour."""

import ctypes
import subprocess

_x11 = ctypes.cdll.LoadLibrary("libX11.so.6")

class _Funcs(ctypes.Structure):
    _fields_ = [("create_image", ctypes.c_void_p), ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
                ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p), ("sub_image", ctypes.c_void_p),
                ("add_pixel", ctypes.c_void_p)]

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p), ("f", _Funcs)]

class _Attrs(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
_x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Attrs)]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong)]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
# A window that went away between two calls is an X error; the call's empty result says so instead.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
_x11.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))
ZPIXMAP = 2


class Display:
    def __init__(self, name):
        self.handle = _x11.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError("cannot open display " + name)

    def close(self):
        _x11.XCloseDisplay(self.handle)

    def paint_root(self, rgb):
        """What `xsetroot -solid` does: the root window's background colour, 0xRRGGBB."""
        root = _x11.XDefaultRootWindow(self.handle)
        _x11.XSetWindowBackground(self.handle, root, rgb)
        _x11.XClearWindow(self.handle, root)
        _x11.XSync(self.handle, 0)

    def grab(self, window):
        """The window's pixels now, or None when it cannot be read (not mapped, gone, off the screen).
        The server gives only what is on the screen: where the window reaches past the screen's edges,
        the grab holds zeros (black, transparent)."""
        attrs, screen = _Attrs(), _Attrs()
        root = _x11.XDefaultRootWindow(self.handle)
        if not (_x11.XGetWindowAttributes(self.handle, window, ctypes.byref(attrs))
                and _x11.XGetWindowAttributes(self.handle, root, ctypes.byref(screen))):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not _x11.XTranslateCoordinates(self.handle, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                          ctypes.byref(child)):
            return None
        # The part on the screen, in the window's own coordinates.
        left, top = max(0, -x.value), max(0, -y.value)
        right = min(attrs.width, screen.width - x.value)
        bottom = min(attrs.height, screen.height - y.value)
        if right <= left or bottom <= top:
            return None
        image = _x11.XGetImage(self.handle, window, left, top, right - left, bottom - top, 0xFFFFFFFF, ZPIXMAP)
        if not image:
            return None
        img = image.contents
        try:
            if img.bits_per_pixel != 32:
                raise RuntimeError("expected 32 bits per pixel, got %d" % img.bits_per_pixel)
            data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            if (img.width, img.height) == (attrs.width, attrs.height):
                return Grab(img.width, img.height, img.bytes_per_line, img.depth, data)
            whole = bytearray(4 * attrs.width * attrs.height)
            for row in range(img.height):
                at = 4 * ((top + row) * attrs.width + left)
                whole[at:at + 4 * img.width] = data[row * img.bytes_per_line:row * img.bytes_per_line + 4 * img.width]
            return Grab(attrs.width, attrs.height, 4 * attrs.width, img.depth, bytes(whole))
        finally:
            img.f.destroy_image(ctypes.cast(image, ctypes.c_void_p))


class Grab:
    """A window's pixels as the X server holds them: B, G, R, A per pixel (A only in a 32-bit window)."""

    def __init__(self, width, height, stride, depth, data):
        self.width, self.height, self.stride, self.depth, self.data = width, height, stride, depth, data

    def pixel(self, x, y):
        i = y * self.stride + 4 * x
        b, g, r, a = self.data[i:i + 4]
        return r, g, b, a

    def alpha(self, x, y):
        return self.data[y * self.stride + 4 * x + 3]

    def rgb(self):
        """The pixels as 8-bit R, G, B, row after row with no padding (alpha dropped)."""
        out = bytearray(3 * self.width * self.height)
        for y in range(self.height):
            row = self.data[y * self.stride:y * self.stride + 4 * self.width]
            at = 3 * self.width * y
            for channel, source in enumerate((2, 1, 0)):
                out[at + channel:at + 3 * self.width:3] = row[source::4]
        return bytes(out)

    def drawn(self, left, top, right, bottom, step=1):
        """How many pixels of the rectangle hold anything (alpha above 0), every `step`-th one."""
        return sum(1 for y in range(top, bottom, step) for x in range(left, right, step) if self.alpha(x, y))

    def save_png(self, path):
        """The grab as an RGBA picture (for a failure message)."""
        rgba = bytearray()
        for y in range(self.height):
            row = self.data[y * self.stride:y * self.stride + 4 * self.width]
            for i in range(0, len(row), 4):
                rgba += bytes((row[i + 2], row[i + 1], row[i], row[i + 3]))
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8", "rgba:-", path],
                       input=bytes(rgba), check=True)


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


_xext = ctypes.cdll.LoadLibrary("libXext.so.6")
_xext.XShapeGetRectangles.restype = ctypes.POINTER(_XRectangle)
_xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int)]
_x11.XFree.argtypes = [ctypes.c_void_p]
SHAPE_INPUT = 2


def input_shape(display_name, window):
    """The window's input region as the X server holds it: (left, top, right, bottom) rectangles in the
    window's own coordinates (a window nobody shaped gives its whole area); None when it is gone."""
    display = Display(display_name)
    try:
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rects = _xext.XShapeGetRectangles(display.handle, window, SHAPE_INPUT, ctypes.byref(count),
                                          ctypes.byref(ordering))
        if not rects and count.value:
            return None
        boxes = [(r.x, r.y, r.x + r.width, r.y + r.height) for r in (rects[i] for i in range(count.value))]
        if rects:
            _x11.XFree(ctypes.cast(rects, ctypes.c_void_p))
        return boxes
    finally:
        display.close()


def covers(shape, point):
    """Whether a point (x, y) of the window lies in one of the shape's rectangles."""
    x, y = point
    return any(left <= x < right and top <= y < bottom for left, top, right, bottom in shape)


_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetSelectionOwner.restype = ctypes.c_ulong
_x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def composited(display_name):
    """Whether a compositing manager runs on the display's first screen (it owns _NET_WM_CM_S0, which is
    what toolkits ask)."""
    display = Display(display_name)
    try:
        selection = _x11.XInternAtom(display.handle, b"_NET_WM_CM_S0", 0)
        return _x11.XGetSelectionOwner(display.handle, selection) != 0
    finally:
        display.close()
