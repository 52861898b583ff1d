#!/usr/bin/env python3
"""Draws the program's icon and its home-page picture (stdlib only).

Run it to regenerate the files beside it; the outputs are committed so the
build needs no image tools.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def render(size, shape, scale=4):
    """Supersamples shape(x, y) -> (r, g, b, a) over [0, 1) squares."""
    out = []
    n = size * scale
    for y in range(size):
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(scale):
                for sx in range(scale):
                    r, g, b, a = shape((x * scale + sx + 0.5) / n, (y * scale + sy + 0.5) / n)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            count = scale * scale
            alpha = acc[3] / count
            if alpha > 0:
                out += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha * 255)]
            else:
                out += [0, 0, 0, 0]
    return out


def icon_shape(x, y):
    """A blue rounded square; a white arrow down onto a bar: 'before you download'."""
    radius, m = 0.2, 0.03
    cx = min(max(x, m + radius), 1 - m - radius)
    cy = min(max(y, m + radius), 1 - m - radius)
    if (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2:
        return (0, 0, 0, 0)
    t = y
    blue = (int(40 + 20 * (1 - t)), int(110 + 40 * (1 - t)), int(200 + 30 * (1 - t)))
    white = (255, 255, 255)
    if 0.42 <= x <= 0.58 and 0.16 <= y <= 0.52:           # the arrow's shaft
        return white + (1,)
    if 0.5 <= y <= 0.72 and abs(x - 0.5) <= (0.72 - y) * 1.25:  # its head
        return white + (1,)
    if 0.22 <= x <= 0.78 and 0.78 <= y <= 0.86:            # the bar it lands on
        return (255, 214, 90, 1)
    return blue + (1,)


FONT = {  # 5 x 7 capitals, one string per row
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'L': ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'N': ['#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#', '#...#'],
    'I': ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
    'H': ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.###.'],
    ' ': ['.....'] * 7,
}


def banner():
    """HomePagePicture: 164 x 15, the small icon and 'TOLVANIX HOME PAGE'."""
    width, height = 164, 15
    pixels = [0] * (width * height * 4)
    small = render(13, icon_shape)
    for y in range(13):
        for x in range(13):
            pixels[((y + 1) * width + x + 1) * 4:((y + 1) * width + x + 2) * 4] = small[(y * 13 + x) * 4:(y * 13 + x + 1) * 4]
    text = 'TOLVANIX HOME PAGE'
    left = 20
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == '#':
                    x, y = left + i * 8 + col, 4 + row
                    pixels[(y * width + x) * 4:(y * width + x + 1) * 4] = [20, 70, 160, 255]
    return png(width, height, pixels)


def bmp_icon_image(size, rgba):
    """A 32-bit DIB with its AND mask, as ICO files hold small images."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x + 1) * 4]
            rows.append(bytes([b, g, r, a]))
    mask_row = ((size + 31) // 32) * 4
    return header + b''.join(rows) + b'\0' * (mask_row * size)


def ico(images):
    entries, data = b'', b''
    offset = 6 + 16 * len(images)
    for size, blob in images:
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        data += blob
        offset += len(blob)
    return struct.pack('<HHH', 0, 1, len(images)) + entries + data


def main():
    pictures = {}
    for size in (16, 32, 48, 256):
        pictures[size] = render(size, icon_shape, scale=4 if size <= 48 else 2)
        with open(os.path.join(HERE, f'tolvanix-{size}.png'), 'wb') as f:
            f.write(png(size, size, pictures[size]))
    with open(os.path.join(HERE, 'tolvanix.ico'), 'wb') as f:
        f.write(ico([(16, bmp_icon_image(16, pictures[16])), (32, bmp_icon_image(32, pictures[32])),
                     (48, bmp_icon_image(48, pictures[48])), (256, png(256, 256, pictures[256]))]))
    with open(os.path.join(HERE, 'home_page_picture.png'), 'wb') as f:
        f.write(banner())


if __name__ == '__main__':
    main()
