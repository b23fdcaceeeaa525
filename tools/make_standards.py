#!/usr/bin/env python3
"""Compute the powder standards of data/sysdata from crystallographic data.

corundum.std: alpha-Al2O3, space group R-3c (hexagonal axes), a = 4.7588 A,
c = 12.992 A, Al at 12c (0, 0, z) with z = 0.35216, O at 18e (x, 0, 1/4)
with x = 0.30624.  d-spacings from the cell; relative intensities from the
structure factors (neutral-atom form factors of the usual four-Gaussian
fit), multiplicity (every hkl of the same d summed), Lorentz-polarisation
for an unpolarised Cu K-alpha beam (1.54184 A) and an isotropic
displacement factor B = 0.3 A^2.

agbeh.std: silver behenate, lamellar d001 = 58.38 A; order n at d001 / n,
intensities of a lamellar stack with Gaussian silver layers of width 2.0 A
(|F|^2 = exp(-(2 pi n w / d001)^2)) with the Lorentz factor 1 / n.

Run: python3 tools/make_standards.py data/sysdata
"""
import math
import sys

WAVELENGTH = 1.54184

# Four-Gaussian form factors: a1 b1 a2 b2 a3 b3 a4 b4 c.
FORM = {
    "Al": (6.4202, 3.0387, 1.9002, 0.7426, 1.5936, 31.5472, 1.9646, 85.0886, 1.1151),
    "O": (3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.8670, 32.9089, 0.2508),
}


def form_factor(element, s):  # s = sin(theta) / lambda
    a = FORM[element]
    return sum(a[2 * i] * math.exp(-a[2 * i + 1] * s * s) for i in range(4)) + a[8]


def corundum_sites():
    z, x = 0.35216, 0.30624
    centring = [(0, 0, 0), (2 / 3, 1 / 3, 1 / 3), (1 / 3, 2 / 3, 2 / 3)]
    al = [(0, 0, z), (0, 0, 0.5 - z), (0, 0, -z), (0, 0, z + 0.5)]
    o = [(x, 0, 0.25), (0, x, 0.25), (-x, -x, 0.25), (-x, 0, 0.75), (0, -x, 0.75), (x, x, 0.75)]
    sites = []
    for t in centring:
        sites += [("Al", tuple(p[i] + t[i] for i in range(3))) for p in al]
        sites += [("O", tuple(p[i] + t[i] for i in range(3))) for p in o]
    return sites


def corundum(lines_max=40, two_theta_max=150.0):
    a, c, b_iso = 4.7588, 12.992, 0.3
    sites = corundum_sites()
    d_min = WAVELENGTH / (2 * math.sin(math.radians(two_theta_max / 2)))
    groups = {}
    n = 12
    for h in range(-n, n + 1):
        for k in range(-n, n + 1):
            for l in range(-3 * n, 3 * n + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                inv_d2 = 4.0 / 3.0 * (h * h + h * k + k * k) / (a * a) + l * l / (c * c)
                d = 1 / math.sqrt(inv_d2)
                if d < d_min:
                    continue
                s = 1 / (2 * d)
                re = im = 0.0
                for element, (px, py, pz) in sites:
                    f = form_factor(element, s)
                    phase = 2 * math.pi * (h * px + k * py + l * pz)
                    re += f * math.cos(phase)
                    im += f * math.sin(phase)
                f2 = (re * re + im * im) * math.exp(-2 * b_iso * s * s)
                if f2 < 1e-6:
                    continue
                key = round(d, 5)
                entry = groups.setdefault(key, [d, 0.0])
                entry[1] += f2
    lines = []
    for d, f2 in groups.values():
        theta = math.asin(WAVELENGTH / (2 * d))
        lp = (1 + math.cos(2 * theta) ** 2) / (math.sin(theta) ** 2 * math.cos(theta))
        lines.append((d, f2 * lp))
    top = max(i for _, i in lines)
    lines = [(d, 100 * i / top) for d, i in lines if 100 * i / top >= 0.95]
    lines.sort(key=lambda p: -p[0])
    return lines[:lines_max]


def agbeh(orders=10):
    d001, width = 58.38, 2.0
    lines = []
    for n in range(1, orders + 1):
        lines.append((d001 / n, math.exp(-(2 * math.pi * n * width / d001) ** 2) / n))
    top = lines[0][1]
    return [(d, 100 * i / top) for d, i in lines]


def write(path, title, lines):
    with open(path, "w") as f:
        f.write(title + "\n")
        for d, i in lines:
            f.write(f"{d:9.5f} {i:7.2f}\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    write(out + "/corundum.std", "Corundum, alpha-Al2O3 (R-3c, a 4.7588, c 12.992 A): d (A), I (%)",
          corundum())
    write(out + "/agbeh.std", "Silver behenate, d001 58.38 A and its orders: d (A), I (%)", agbeh())


if __name__ == "__main__":
    main()
