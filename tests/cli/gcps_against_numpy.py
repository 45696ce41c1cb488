#!/usr/bin/python3
"""tessel-cli info IMAGE --gcps POINTS --json against an independent fit.

Twelve control points of a scan bent by a known second-order transformation,
their pixels off by up to half a pixel, two of them switched off, are written
as a GIS georeferencer writes them; numpy's own least squares (SVD) fits the
similarity, the affine and the second-order polynomial to the points switched
on, and numpy solves the thin-plate spline without each point for its
leave-one-out error. The program's coefficients, residuals and RMS must be
those to 1e-6. Usage: gcps_against_numpy.py TESSEL-CLI
"""

import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

TOLERANCE = 1e-6
WIDTH, HEIGHT = 1200, 900
LAT0, LON0 = 35.5, 139.0


def truth(lat, lon):
    dl, dp = lon - LON0, lat - LAT0
    x = 600 + 4000 * dl + 300 * dp + 9000 * dl * dl - 4000 * dl * dp + 3000 * dp * dp
    y = 450 + 200 * dl - 4900 * dp - 5000 * dl * dl + 6000 * dl * dp + 8000 * dp * dp
    return x, y


def make_points(rng):
    points = []
    while len(points) < 12:
        lat, lon = rng.uniform(35.42, 35.58), rng.uniform(138.87, 139.13)
        x, y = truth(lat, lon)
        if 20 < x < WIDTH - 20 and 20 < y < HEIGHT - 20:
            points.append([lon, lat, x + rng.uniform(-0.5, 0.5), y + rng.uniform(-0.5, 0.5), True])
    points[3][4] = False
    points[8][4] = False
    return points


def close(ours, theirs, what, failures):
    if ours is None or abs(ours - theirs) > TOLERANCE * max(1.0, abs(theirs)):
        failures.append(f"{what}: {ours!r}, numpy {theirs!r}")


def polynomial_design(points, origin, terms):
    rows = []
    for lon, lat, *_ in points:
        p, q = lon - origin[0], lat - origin[1]
        rows.append([1, p, q, p * p, p * q, q * q][:terms])
    return np.array(rows)


def check_least_squares(name, fit, points, failures):
    on = [p for p in points if p[4]]
    origin = (np.mean([p[0] for p in on]), np.mean([p[1] for p in on]))
    xs = np.array([p[2] for p in on])
    ys = np.array([p[3] for p in on])
    if name == "helmert":
        cos0 = math.cos(math.radians(origin[1]))
        rows, rhs = [], []
        for lon, lat, x, y, _ in on:
            u, w = (lon - origin[0]) * cos0, -(lat - origin[1])
            rows += [[u, -w, 1, 0], [w, u, 0, 1]]
            rhs += [x, y]
        (a, b, tx, ty), *_ = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)
        cx = np.array([tx, a * cos0, b])
        cy = np.array([ty, b * cos0, -a])
        terms = 3
    else:
        terms = 3 if name == "affine" else 6
        design = polynomial_design(on, origin, terms)
        cx, *_ = np.linalg.lstsq(design, xs, rcond=None)
        cy, *_ = np.linalg.lstsq(design, ys, rcond=None)
    parameters = fit["parameters"]
    close(parameters["origin_longitude"], origin[0], f"{name} origin longitude", failures)
    close(parameters["origin_latitude"], origin[1], f"{name} origin latitude", failures)
    for axis, ours, theirs in (("x", parameters["x"], cx), ("y", parameters["y"], cy)):
        if len(ours) != terms:
            failures.append(f"{name} {axis}: {len(ours)} coefficients, not {terms}")
            continue
        for i in range(terms):
            close(ours[i], theirs[i], f"{name} {axis}[{i}]", failures)
    design = polynomial_design(points, origin, terms)
    squares = []
    for i, point in enumerate(points):
        dx = point[2] - design[i] @ cx
        dy = point[3] - design[i] @ cy
        residual = fit["residuals"][i]
        close(residual["dx"], dx, f"{name} point {i + 1} dx", failures)
        close(residual["dy"], dy, f"{name} point {i + 1} dy", failures)
        if point[4]:
            squares.append(dx * dx + dy * dy)
    close(fit["rms"], math.sqrt(np.mean(squares)), f"{name} rms", failures)
    worst = 1 + max((i for i, p in enumerate(points) if p[4]),
                    key=lambda i: math.hypot(fit["residuals"][i]["dx"], fit["residuals"][i]["dy"]))
    if fit["worst"] != worst:
        failures.append(f"{name} worst: {fit['worst']}, not {worst}")


def spline(centres, values):
    """The thin-plate spline (r^2 log r^2) through the centres, by numpy."""
    c = np.array(centres)
    mean = c.mean(axis=0)
    c = c - mean
    n = len(c)
    r2 = ((c[:, None, :] - c[None, :, :]) ** 2).sum(axis=2)
    with np.errstate(divide="ignore", invalid="ignore"):
        k = np.where(r2 > 0, r2 * np.log(r2), 0.0)
    p = np.hstack([np.ones((n, 1)), c])
    system = np.block([[k, p], [p.T, np.zeros((3, 3))]])
    weights = np.linalg.solve(system, np.concatenate([values, np.zeros(3)]))

    def at(point):
        d = np.array(point) - mean
        rr = ((c - d) ** 2).sum(axis=1)
        with np.errstate(divide="ignore", invalid="ignore"):
            kk = np.where(rr > 0, rr * np.log(rr), 0.0)
        return kk @ weights[:n] + weights[n] + weights[n + 1:] @ d

    return at


def check_spline(fit, points, failures):
    on = [i for i, p in enumerate(points) if p[4]]
    squares = []
    for i, point in enumerate(points):
        others = [j for j in on if j != i]
        centres = [(points[j][0], points[j][1]) for j in others]
        fx = spline(centres, np.array([points[j][2] for j in others]))
        fy = spline(centres, np.array([points[j][3] for j in others]))
        dx = point[2] - fx((point[0], point[1]))
        dy = point[3] - fy((point[0], point[1]))
        residual = fit["residuals"][i]
        close(residual["dx"], dx, f"tps point {i + 1} dx", failures)
        close(residual["dy"], dy, f"tps point {i + 1} dy", failures)
        if point[4]:
            squares.append(dx * dx + dy * dy)
    close(fit["rms"], math.sqrt(np.mean(squares)), "tps rms", failures)
    if fit["residual_kind"] != "leave-one-out":
        failures.append(f"tps residual_kind: {fit['residual_kind']}")


def main():
    program = sys.argv[1]
    rng = np.random.default_rng(2024)
    points = make_points(rng)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        scan = os.path.join(folder, "scan.png")
        subprocess.run(["gdal_create", "-q", "-of", "PNG", "-outsize", str(WIDTH), str(HEIGHT), "-bands", "3",
                        scan], check=True)
        gcps = os.path.join(folder, "scan.png.points")
        with open(gcps, "w") as out:
            out.write("mapX,mapY,pixelX,pixelY,enable\n")
            for lon, lat, x, y, enabled in points:
                out.write(f"{lon!r},{lat!r},{x!r},{-y!r},{1 if enabled else 0}\n")
        run = subprocess.run([program, "info", scan, "--gcps", gcps, "--json"], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        fits = json.loads(run.stdout)["control_points"]["transformations"]
        for name in ("helmert", "affine", "poly2"):
            if not fits[name]["fitted"]:
                failures.append(f"{name} not fitted: {fits[name].get('reason')}")
                continue
            check_least_squares(name, fits[name], points, failures)
        check_spline(fits["tps"], points, failures)

        # Points on one line are refused, each transformation saying why.
        with open(gcps, "w") as out:
            out.write("mapX,mapY,pixelX,pixelY,enable\n")
            for i in range(8):
                out.write(f"{139 + 0.01 * i},{35.5 + 0.005 * i},{100 + 50 * i},{-(100 + 40 * i)},1\n")
        run = subprocess.run([program, "info", scan, "--gcps", gcps, "--json"], capture_output=True, text=True)
        lined = json.loads(run.stdout)["control_points"]["transformations"]
        for name in ("affine", "poly2", "tps"):
            if lined[name]["fitted"] or "one line" not in lined[name]["reason"]:
                failures.append(f"{name} of collinear points: {lined[name]}")
    for f in failures:
        print(f)
    print(f"{len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
