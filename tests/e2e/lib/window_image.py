"""The picture a window shows right now, read back from the X server.

Usage: window_image.py WINDOW_ID [PNG_FILE] [--region=X,Y,WIDTH,HEIGHT]
Prints one JSON object: the window's width and height, how many distinct
colours it shows, and its colours as "#rrggbb" -> pixel count (the 64 most
common). With PNG_FILE the picture is also written there, to look at. With
a region (in the window, cut to it) only that part is read, and all its
colours are counted.
"""
import ctypes
import json
import struct
import sys
import zlib
from collections import Counter


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_ubyte)), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int),
                ('red_mask', ctypes.c_ulong), ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('depth', ctypes.c_int), ('pad', ctypes.c_byte * 256)]


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    raw = b''.join(b'\x00' + row for row in rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 6)))
        f.write(chunk(b'IEND', b''))


def main():
    x = ctypes.cdll.LoadLibrary('libX11.so.6')
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit('no display')
    args = [a for a in sys.argv[1:] if not a.startswith('--region=')]
    regions = [a[len('--region='):] for a in sys.argv[1:] if a.startswith('--region=')]
    window = int(args[0], 0)
    attributes = XWindowAttributes()
    if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        sys.exit('no such window')
    left, top, w, h = 0, 0, attributes.width, attributes.height
    if regions:
        rx, ry, rw, rh = (int(v) for v in regions[0].split(','))
        left, top = max(0, rx), max(0, ry)
        w, h = min(rx + rw, w) - left, min(ry + rh, h) - top
        if w <= 0 or h <= 0:
            sys.exit('the region lies outside the window')
    image = x.XGetImage(display, window, left, top, w, h, 0xffffffff, 2)  # ZPixmap
    if not image:
        sys.exit('the window shows no picture (not mapped?)')
    img = image.contents
    if img.bits_per_pixel != 32:
        sys.exit(f'unexpected {img.bits_per_pixel} bits per pixel')
    data = ctypes.string_at(img.data, img.bytes_per_line * h)
    shifts = [shift_of(m) for m in (img.red_mask, img.green_mask, img.blue_mask)]
    colours = Counter()
    rows = []
    for row in range(h):
        line = memoryview(data)[row * img.bytes_per_line:row * img.bytes_per_line + 4 * w].cast('I')
        out = bytearray(3 * w)
        for col, pixel in enumerate(line):
            r, g, b = ((pixel >> s) & 0xff for s in shifts)
            out[3 * col:3 * col + 3] = bytes((r, g, b))
            colours[(r << 16) | (g << 8) | b] += 1
        rows.append(bytes(out))
    if len(args) > 1:
        write_png(args[1], w, h, rows)
    print(json.dumps({'width': w, 'height': h, 'distinct': len(colours),
                      'colours': {f'#{c:06x}': n for c, n in colours.most_common(None if regions else 64)}}))


main()
