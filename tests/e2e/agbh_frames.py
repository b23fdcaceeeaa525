"""Silver-behenate calibration frames for the end-to-end scripts, made here
with numpy from the calibrant alone: rings at 2-theta_n = 2 asin(n lambda /
2 d) for the lamellar spacing d = 58.380 Angstrom, each a Gaussian in
2-theta (its width 1.2 pixel at the ring) on a flat background.  A pixel's
angle is taken at its centre: column c and row r (from the top) lie at
(c - cx, r - cy) from the beam, the usual convention of 2-D integrators."""
import math

from frame_files import header

AGBH_D = 58.380
LAMBDA = 1.54184
PIXPERCM, CMTOGRID = 47.5, 2.0
BACKGROUND, HEIGHT, WIDTH_PX = 40.0, 2000.0, 1.2


def distance_pixels(side, cm):
    """The sample-to-detector distance in pixels of a side x side frame: the
    scale is given for 512 rows."""
    return (cm + CMTOGRID) * PIXPERCM * side / 512.0


def ring_angles(highest=180.0):
    """The calibrant's ring angles (degrees) up to highest."""
    out = []
    for n in range(1, 200):
        s = n * LAMBDA / (2.0 * AGBH_D)
        if s >= 1.0:
            break
        t = 2.0 * math.degrees(math.asin(s))
        if t > highest:
            break
        out.append(t)
    return out


def two_theta_map(side, cx, cy_top, distance):
    """2-theta (degrees) of every pixel centre, rows from the top."""
    import numpy as np
    y, x = np.mgrid[0:side, 0:side].astype(np.float64)
    return np.degrees(np.arctan2(np.hypot(x - cx, y - cy_top), distance))


def write_agbh(path, side, cm, cx, cy_bottom):
    """An AgBh frame of side x side pixels at cm centimetres, the beam at
    column cx and row cy_bottom counted from the bottom (the header's CENTER)."""
    import numpy as np
    d = distance_pixels(side, cm)
    cy_top = side - 1 - cy_bottom
    tth = two_theta_map(side, cx, cy_top, d)
    counts = np.full(tth.shape, BACKGROUND)
    for t in ring_angles(float(tth.max()) + 1.0):
        r = d * math.tan(math.radians(t))
        # The Gaussian's width in 2-theta that is WIDTH_PX pixels at the ring.
        sigma = math.degrees(WIDTH_PX * d / (d * d + r * r))
        near = np.abs(tth - t) < 6 * sigma
        counts[near] += HEIGHT * np.exp(-0.5 * ((tth[near] - t) / sigma) ** 2)
    items = {"NROWS": "%10d" % side, "NCOLS": "%10d" % side, "NPIXELB": "%10d" % 4,
             "TYPE": "UNWARPED", "DETTYPE": "MULTIWIRE %.1f %.1f" % (PIXPERCM, CMTOGRID),
             "CENTER": "%14.7f%14.7f" % (cx, cy_bottom), "DISTANC": "%14.7f" % cm,
             "ANGLES": "%14.7f" % 0 * 4, "NEXP": "%10d%10d%10d" % (1, 0, 0),
             "BITMASK": "$NULL", "OCTMASK": "%12d" % 0 * 3 + "%12d%12d%12d%12d%12d" % (
                 side - 1, side - 1, 2 * side - 2, side - 1, side - 1),
             "WAVELEN": "%14.7f%14.7f%14.7f%14.7f" % (LAMBDA, 1.54056, 1.54439, 1.39222),
             "MAXIMUM": "%10d" % int(counts.max())}
    with open(path, "wb") as f:
        f.write(header(items) + np.rint(counts).astype("<i4").tobytes() + b"\0" * 512)
    return d
