"""Plot-text curves for the end-to-end scripts, and the checks of what
PLOTS /EXPORT and PLOTS /LEASTSQ leave behind."""
import glob
import math
import sys

WAVELENGTHS = (1.54184, 1.54056, 1.54439)


def write_plot_text(path, title, points, wavelengths=WAVELENGTHS):
    """A plot-text curve in two-theta: its header (title, wavelengths, the
    axes in degrees and counts) and the point lines given ("x y"), with
    CR LF line ends."""
    lines = ["!@!!MOLVA TRACEO FILE: Chi integration type", "!@!!Title: " + title,
             "!@!!Wavelengths %10.5f%10.5f%10.5f" % tuple(wavelengths),
             "!@!N", "!@!XDegrees", "!@!YCounts"] + list(points)
    with open(path, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def read_plot_text(root, name, failures):
    """The (x, y) points of the plot-text curve root/name.* (any case of
    the name; "!" lines and blank lines skipped); a missing file goes to
    failures and gives no points."""
    files = glob.glob(root + "/" + name + ".*") + glob.glob(root + "/" + name.upper() + ".*")
    if not files:
        failures.append("no file %s; files: %r" % (name, sorted(glob.glob(root + "/*"))))
        return []
    points = []
    with open(files[0], encoding="latin-1") as f:
        for line in f:
            if line.startswith("!") or not line.strip():
                continue
            v = line.split()
            points.append((float(v[0]), float(v[1])))
    return points


def write_peak_curve(path, title, peaks, counts=round):
    """A plot-text curve of 640 points from 20.0 by 0.05: a sloping
    background 200 + 2 (x - 20) and the peaks (position, area in counts x
    degrees) of the Gaussian PEAKS /SIMULATE /GAUSSIAN 30 gives (height
    3333.3333 per 1000, exp(-pi x^2 / 0.09)); counts turns each point's mean
    into its count.  The peaks go to peaks.txt, one "position area" a line."""
    with open("peaks.txt", "w") as f:
        for c, a in peaks:
            f.write("%.4f %.1f\n" % (c, a))
    points = []
    for i in range(640):
        x = 20.0 + 0.05 * i
        mu = 200.0 + 2.0 * (x - 20.0)
        for c, a in peaks:
            mu += a / 1000.0 * 3333.3333 * math.exp(-math.pi * (x - c) ** 2 / 0.09)
        points.append("%.4f %d" % (x, counts(mu)))
    write_plot_text(path, title, points)


def q_of(two_theta, lam=WAVELENGTHS[0]):
    """q = 4 pi / lambda sin(two-theta / 2), two-theta in degrees."""
    return 4 * math.pi / lam * math.sin(math.radians(two_theta) / 2)


def read_export(path, name, failures):
    """The lines of the q-against-intensity export named name and its
    (x, y) pairs; a missing file, a header other than the name, the date
    and time and "q vs I", blanks around or doubled inside a pair and lines
    that are not pairs go to failures."""
    try:
        lines = open(path).read().splitlines()
    except OSError as e:
        failures.append("%s: %r" % (name, e))
        return [], []
    if len(lines) >= 3:
        if lines[0] != name:
            failures.append("export line 1: %r" % lines[0])
        if not (len(lines[1]) == 18 and lines[1][2] == "/" and lines[1][8:10] == "  "
                and lines[1][12] == ":"):
            failures.append("export line 2: %r" % lines[1])
        if lines[2] != "q vs I":
            failures.append("export line 3: %r" % lines[2])
    pairs = []
    for l in lines[3:]:
        if l != l.strip() or "  " in l:
            failures.append("export: blanks in %r" % l)
        try:
            x, y = map(float, l.split())
            pairs.append((x, y))
        except ValueError:
            failures.append("export: not a pair: %r" % l)
    return lines, pairs


LEASTSQ_HEADS = ("!> PLOTS /LEASTSQ Statistics:", "!> X range:", "!> Slope:",
                 "!> Sig of slope:", "!> Intercept:", "!> Sig of intercept:", "!> Correlation:")


def check_leastsq_block(log, failures):
    """Every line of the PLOTS /LEASTSQ block in the log text."""
    for head in LEASTSQ_HEADS:
        if head not in log:
            failures.append("the log has no %r" % head)


def finish(failures, *shown):
    """Each failure printed, and on any the texts shown; exits 1 on any
    failure, else 0."""
    for f in failures:
        print("FAIL:", f)
    if failures:
        for text in shown:
            print(text)
    sys.exit(1 if failures else 0)
