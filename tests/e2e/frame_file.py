"""A native frame file of 2-byte counts for the end-to-end tests: the 93
header items of a default frame (the size, title, file name and the count
range given), the filler lines, then the pixels, row 0 first."""
import struct


def write_frame(path, rows, cols, counts, filename, title="Written by the test"):
    """counts: rows * cols integers 0..65535, row after row."""
    maximum = max(counts)
    items = [
        ("FORMAT :", "%10d" % 86), ("VERSION:", "%10d" % 8), ("HDRBLKS:", "%10d" % 15),
        ("TYPE   :", "DEFAULT"), ("SITE   :", "UNKNOWN"), ("MODEL  :", "UNKNOWN"),
        ("USER   :", "UNKNOWN"), ("SAMPLE :", "UNKNOWN"), ("SETNAME:", "UNKNOWN"),
        ("RUN    :", "%10d" % 0), ("SAMPNUM:", "%10d" % 0), ("TITLE  :", title),
    ] + [("TITLE  :", "")] * 7 + [
        ("NCOUNTS:", "%10d" % 0), ("NOVERFL:", "%10d" % 0), ("MINIMUM:", "%10d" % 0),
        ("MAXIMUM:", "%10d" % maximum), ("NONTIME:", "%10d" % 0), ("NLATE  :", "%10d" % 0),
        ("FILENAM:", filename), ("CREATED:", "12/14/26   10:00:00"),
        ("CUMULAT:", "%14.7f" % 60), ("ELAPSDR:", "%14.7f" % 60), ("ELAPSDA:", "%14.7f" % 60),
        ("OSCILLA:", "%10d" % 0), ("NSTEPS :", "%10d" % 1), ("RANGE  :", "%14.7f" % 0.25),
        ("START  :", "%14.7f" % 0), ("INCREME:", "%14.7f" % 0.25), ("NUMBER :", "%10d" % 0),
        ("NFRAMES:", "%10d" % 1), ("ANGLES :", "%14.7f" % 0 * 4), ("NOVER64:", "%10d" % 0),
        ("NPIXELB:", "%10d" % 2), ("NROWS  :", "%10d" % rows), ("NCOLS  :", "%10d" % cols),
        ("WORDORD:", "%10d" % 0), ("LONGORD:", "%10d" % 0), ("TARGET :", "CU"),
        ("SOURCEK:", "%14.7f" % 40), ("SOURCEM:", "%14.7f" % 40), ("FILTER :", "UNKNOWN"),
        ("CELL   :", "%14.7f" % 1 * 3 + "%14.7f" % 90 * 2), ("CELL   :", "%14.7f" % 90),
        ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f%14.7f" % (1, 0, 0, 0, 1)),
        ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f" % (0, 0, 0, 1)), ("LOWTEMP:", "%10d" % 0),
        ("ZOOM   :", "%14.7f%14.7f%14.7f" % (0.5, 0.5, 1)),
        ("CENTER :", "%14.7f%14.7f" % (cols / 2, rows / 2)), ("DISTANC:", "%14.7f" % 12),
        ("TRAILER:", "%10d" % -1), ("COMPRES:", "NONE"), ("LINEAR :", "%14.7f%14.7f" % (1, 0)),
        ("PHD    :", "%14.7f" % 0 * 2), ("PREAMP :", "%14.7f" % 0), ("CORRECT:", "UNKNOWN"),
        ("WARPFIL:", "UNKNOWN"), ("WAVELEN:", "%14.7f%14.7f%14.7f%14.7f" % (1.54184, 1.54056, 1.54439, 1.39222)),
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
    assert len(items) == 93, len(items)
    header = b"".join((label + value).ljust(80).encode() for label, value in items)
    header += (b"\x1a\x04" + b"." * 78) * 3
    pixels = struct.pack("<%dH" % (rows * cols), *counts)
    with open(path, "wb") as f:
        f.write(header + pixels + b"\0" * 512)
