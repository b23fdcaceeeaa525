"""Native frame files for the end-to-end scripts: a 96-line text header of
80-character lines (15 blocks) followed by the pixels, and reading one back
(pixels of 1, 2 or 4 bytes, overflow records of 16 characters)."""
import glob
import math
import struct
import sys

# The default items, in header order; a value is the text after the label.
DEFAULT_ITEMS = [
    ("FORMAT :", "%10d" % 86), ("VERSION:", "%10d" % 8), ("HDRBLKS:", "%10d" % 15),
    ("TYPE   :", "DEFAULT"), ("SITE   :", "UNKNOWN"), ("MODEL  :", "UNKNOWN"),
    ("USER   :", "UNKNOWN"), ("SAMPLE :", "UNKNOWN"), ("SETNAME:", "UNKNOWN"),
    ("RUN    :", "%10d" % 0), ("SAMPNUM:", "%10d" % 0), ("TITLE  :", "Written by the test"),
] + [("TITLE  :", "")] * 7 + [
    ("NCOUNTS:", "%10d" % 0), ("NOVERFL:", "%10d" % 0), ("MINIMUM:", "%10d" % 0),
    ("MAXIMUM:", "%10d" % 0), ("NONTIME:", "%10d" % 0), ("NLATE  :", "%10d" % 0),
    ("FILENAM:", "frame.mfrm"), ("CREATED:", "12/14/26   10:00:00"),
    ("CUMULAT:", "%14.7f" % 60), ("ELAPSDR:", "%14.7f" % 60), ("ELAPSDA:", "%14.7f" % 60),
    ("OSCILLA:", "%10d" % 0), ("NSTEPS :", "%10d" % 1), ("RANGE  :", "%14.7f" % 0.25),
    ("START  :", "%14.7f" % 0), ("INCREME:", "%14.7f" % 0.25), ("NUMBER :", "%10d" % 0),
    ("NFRAMES:", "%10d" % 1), ("ANGLES :", "%14.7f" % 0 * 4), ("NOVER64:", "%10d" % 0),
    ("NPIXELB:", "%10d" % 4), ("NROWS  :", "%10d" % 512), ("NCOLS  :", "%10d" % 512),
    ("WORDORD:", "%10d" % 0), ("LONGORD:", "%10d" % 0), ("TARGET :", "CU"),
    ("SOURCEK:", "%14.7f" % 40), ("SOURCEM:", "%14.7f" % 40), ("FILTER :", "UNKNOWN"),
    ("CELL   :", "%14.7f" % 1 * 3 + "%14.7f" % 90 * 2), ("CELL   :", "%14.7f" % 90),
    ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f%14.7f" % (1, 0, 0, 0, 1)),
    ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f" % (0, 0, 0, 1)), ("LOWTEMP:", "%10d" % 0),
    ("ZOOM   :", "%14.7f%14.7f%14.7f" % (0.5, 0.5, 1)),
    ("CENTER :", "%14.7f%14.7f" % (256, 256)), ("DISTANC:", "%14.7f" % 12),
    ("TRAILER:", "%10d" % -1), ("COMPRES:", "NONE"), ("LINEAR :", "%14.7f%14.7f" % (1, 0)),
    ("PHD    :", "%14.7f" % 0 * 2), ("PREAMP :", "%14.7f" % 0), ("CORRECT:", "UNKNOWN"),
    ("WARPFIL:", "UNKNOWN"),
    ("WAVELEN:", "%14.7f%14.7f%14.7f%14.7f" % (1.54184, 1.54056, 1.54439, 1.39222)),
    ("MAXXY  :", "%14.7f" % 255 * 2), ("AXIS   :", "%10d" % 2), ("ENDING :", "%14.7f" % 0 * 4),
    ("DETPAR :", "%14.7f" % 0 * 5), ("DETPAR :", "%14.7f" % 0), ("LUT    :", "NONE"),
    ("DISPLIM:", "%14.7f" % 0 * 2), ("PROGRAM:", "UNKNOWN"), ("ROTATE :", "%10d" % 0),
    ("BITMASK:", "$NULL"), ("OCTMASK:", "%12d" % 0 * 6), ("OCTMASK:", "%12d" % 0 * 2),
    ("ESDCELL:", "%14.7f" % 0.02 * 5), ("ESDCELL:", "%14.7f" % 0.02),
    ("DETTYPE:", "CCD-PXL-KAF1500"), ("NEXP   :", "%10d" % 1), ("CCDPARM:", "%14.7f" % 0 * 5),
    ("CHEM   :", "?"), ("MORPH  :", "?"), ("CCOLOR :", "?"), ("CSIZE  :", "?"),
    ("DNSMET :", "?"), ("DARK   :", "UNKNOWN"), ("AUTORNG:", "%14.7f" % 0 * 5),
    ("ZEROADJ:", "%14.7f" % 0 * 4), ("XTRANS :", "%14.7f" % 0 * 3), ("HKL&XY :", "%14.7f" % 0 * 5),
    ("AXES2  :", "%14.7f" % 0 * 4), ("ENDING2:", "%14.7f" % 0 * 4),
]
assert len(DEFAULT_ITEMS) == 93, len(DEFAULT_ITEMS)


def header(items):
    """The header bytes: the default items with each label in `items` (label
    without the colon, e.g. "ELAPSDA") given its value.  A value that fits
    one line (72 characters) replaces the item's first line; a longer one
    runs on over the item's further lines, each line taking as many
    characters as its default value holds (so fixed-width fields stay
    whole), the last line the rest."""
    lines = []
    for k, (label, value) in enumerate(DEFAULT_ITEMS):
        key = label[:7].strip()
        if key in items:
            own = [i for i, (l, _) in enumerate(DEFAULT_ITEMS) if l[:7].strip() == key]
            given = items[key]
            if k == own[0]:
                value = given if len(given) <= 72 else given[:len(value)]
            elif len(given) > 72:
                start = sum(len(DEFAULT_ITEMS[i][1]) for i in own if i < k)
                value = given[start:] if k == own[-1] else given[start:start + len(value)]
        if len(value) > 72:
            raise ValueError("%s: %r does not fit its lines" % (key, value))
        lines.append((label + value).ljust(80).encode("latin-1"))
    return b"".join(lines) + (b"\x1a\x04" + b"." * 78) * 3


def write_frame(path, side, pixel, npixelb=4, **items):
    """A square frame of side x side pixels, pixel(r, c) the count of row r
    (0 the top row) and column c; items override header values."""
    items.setdefault("NROWS", "%10d" % side)
    items.setdefault("NCOLS", "%10d" % side)
    items.setdefault("NPIXELB", "%10d" % npixelb)
    fmt = "<" + {1: "B", 2: "H", 4: "i"}[npixelb]
    pixels = b"".join(struct.pack(fmt, pixel(r, c)) for r in range(side) for c in range(side))
    with open(path, "wb") as f:
        f.write(header(items) + pixels + b"\0" * 512)


def ring_count(r, c):
    """A ring of radius 150 about (512, 511), brighter to the right, so that
    a curve against chi is not flat."""
    q = math.hypot(c - 512.0, r - 511.0)
    return int(100 + (1000.0 + 3.0 * (c - 512.0)) * math.exp(-((q - 150.0) ** 2) / 8.0))


def write_ring_frame(path, count=ring_count, maximum=4000):
    """An unwarped 1024 x 1024 multiwire frame 6 cm from the sample, centred
    at (512, 512), without masks: a frame to integrate."""
    write_frame(path, 1024, count, npixelb=4, TYPE="UNWARPED",
                DETTYPE="MULTIWIRE 47.5 2.0",
                CENTER="%14.7f%14.7f" % (512, 512), DISTANC="%14.7f" % 6,
                ANGLES="%14.7f" % 0 * 4, NEXP="%10d%10d%10d" % (1, 0, 0),
                BITMASK="$NULL", OCTMASK="%12d" % 0 * 3 + "%12d%12d%12d" % (1023, 1023, 2046) +
                "%12d%12d" % (1023, 1023), ZOOM="%14.7f%14.7f%14.7f" % (0.5, 0.5, 1),
                MAXIMUM="%10d" % maximum)


def header_items(data):
    items = {}
    for i in range(96):
        line = data[80 * i:80 * i + 80].decode("latin-1")
        items.setdefault(line[:7].strip(), line[8:].strip())
    return items


def read_frame(path):
    """(header items, rows, columns, counts row by row) of a native frame."""
    with open(path, "rb") as f:
        data = f.read()
    h = header_items(data)
    rows, cols, nb = int(h["NROWS"]), int(h["NCOLS"]), int(h["NPIXELB"])
    start = int(h["HDRBLKS"]) * 512
    fmt = {1: "B", 2: "H", 4: "i"}[nb]
    values = list(struct.unpack_from("<%d%s" % (rows * cols, fmt), data, start))
    table = start + rows * cols * nb
    for k in range(int(h["NOVERFL"])):
        record = data[table + 16 * k:table + 16 * k + 16].decode("latin-1")
        values[int(record[9:16])] = int(record[0:9])
    return h, rows, cols, values


def check_calibrated(root, true_x, true_y_top, true_distance, failures):
    """The header of the first saved frame calibrated* of root, with its
    calibrated beam centre and distance (CENTER and DISTANC plus DETPAR)
    checked against the world's truth: the centre given for 1024 rows, its
    row from the top, within 0.2 pixel, the distance within 0.2 %, and
    TYPE ending ", CALIBRATED".  Returns the header and the calibrated
    distance; no saved frame ends the run with a FAIL line."""
    saved = sorted(glob.glob(root + "/calibrated*"))
    if not saved:
        print("FAIL: no saved frame; files: %r" % sorted(glob.glob(root + "/*")))
        sys.exit(1)
    h = read_frame_or_fail(saved[0])[0]
    n = int(h["NROWS"].split()[0])
    detpar = [float(v) for v in h["DETPAR"].split()]
    centre = [float(v) for v in h["CENTER"].split()]
    x, y = centre[0] + detpar[0], centre[1] + detpar[1]
    distance = float(h["DISTANC"].split()[0]) + detpar[2]
    # CENTER counts y from the bottom row.
    scale = n / 1024.0
    tx, ty = true_x * scale, (n - 1) - true_y_top * scale
    print("calibrated: centre %.3f %.3f (truth %.3f %.3f), distance %.4f (truth %.4f)"
          % (x, y, tx, ty, distance, true_distance))
    if not (abs(x - tx) <= 0.2 and abs(y - ty) <= 0.2):
        failures.append("centre %.3f %.3f, not %.3f %.3f within 0.2 pixel" % (x, y, tx, ty))
    if abs(distance - true_distance) > 0.002 * true_distance:
        failures.append("distance %.4f, not %.4f within 0.2 %%" % (distance, true_distance))
    if not h["TYPE"].rstrip().endswith(", CALIBRATED"):
        failures.append("TYPE %r" % h["TYPE"].rstrip())
    return h, distance


def read_frame_or_fail(path):
    """read_frame, or a FAIL line naming the frame and the end of the run
    when it cannot be read."""
    try:
        return read_frame(path)
    except (OSError, KeyError, ValueError, struct.error) as e:
        print("FAIL: %s: %r" % (path, e))
        sys.exit(1)


def box_centroid(pix, x0, y0, b):
    """The centroid of the counts above the background (the median of the
    box's rim) in the box of half-width b about (x0, y0), pix(x, y) the
    count of a pixel: (x, y, counts above the background, background), or
    None when nothing stands above it."""
    box = [(x, y, pix(x, y)) for y in range(y0 - b, y0 + b + 1) for x in range(x0 - b, x0 + b + 1)]
    rim = sorted(p for x, y, p in box if abs(x - x0) == b or abs(y - y0) == b)
    bg = rim[len(rim) // 2]
    w = [(x, y, p - bg) for x, y, p in box if p > bg]
    total = sum(p for _, _, p in w)
    if total <= 0:
        return None
    return sum(x * p for x, _, p in w) / total, sum(y * p for _, y, p in w) / total, total, bg


def screen_bytes(path):
    """The bytes of a printed screen; a print that cannot be read ends the
    run with a FAIL line."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        print("FAIL: no screen picture: %r" % (e,))
        sys.exit(1)


def read_screen(path):
    """The printed screen, a 256-colour BMP stored bottom row first, as
    (pixel, width, height, bits): pixel(x, y) is the colour index of column
    x, row y counted from the top.  A print that cannot be read ends the run
    with a FAIL line."""
    bmp = screen_bytes(path)
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", bmp, 18)
    stride = (width + 3) & ~3

    def pixel(x, y):
        return bmp[offset + (height - 1 - y) * stride + x]
    return pixel, width, height, bits


def read_screen_picture(path):
    """The printed screen (a 256-colour BMP) as numpy arrays: the colour
    index of each pixel, rows from the top, and the picture's colour table
    (red, green, blue rows)."""
    import numpy as np
    bmp = screen_bytes(path)
    offset, = struct.unpack_from("<I", bmp, 10)
    info, width, height, _, bits = struct.unpack_from("<IiiHH", bmp, 14)
    used, = struct.unpack_from("<I", bmp, 46)
    table = np.frombuffer(bmp, np.uint8, count=4 * (used or 256), offset=14 + info)
    colours = table.reshape(-1, 4)[:, 2::-1].astype(np.int32)  # stored blue, green, red
    stride = (width + 3) & ~3
    index = np.frombuffer(bmp, np.uint8, count=stride * height, offset=offset)
    return index.reshape(height, stride)[::-1, :width], colours


def read_screen_colours(path):
    """The printed screen as a numpy array of rows from the top, columns,
    and red, green, blue: each pixel's colour through the picture's own
    colour table."""
    index, colours = read_screen_picture(path)
    return colours[index]


def default_colour_table():
    """The program's built-in colour table of the 64 image levels, black,
    red, yellow, white, as red, green, blue rows."""
    import numpy as np
    return np.array([(min(255, 17 * k), min(255, max(0, (k - 21) * 383 // 42)), max(0, 17 * (k - 48)))
                     for k in range(64)], dtype=np.int32)
