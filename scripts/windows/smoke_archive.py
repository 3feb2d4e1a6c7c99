#!/usr/bin/python3
"""Writes the small archive the Windows smoke test downloads from: RBMC
day 245 of 2016 for alar and ambc (zips of a RINEX 2 observation file, as
the RBMC publishes them, with a folder in a member's name left out) and the
igs final orbit of GPS week 1912 day 4 (.sp3.Z, by ncompress's compress).

Usage: smoke_archive.py FOLDER
"""
import os
import subprocess
import sys
import zipfile

RBMC_DAY = "informacoes_sobre_posicionamento_geodesico/rbmc/dados/2016/245"
IGS_WEEK = "igscb/product/1912"


def observation_file(marker):
    header = [
        ("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
        ("vantolo smoke      vantolo             20160902 000000 UTC", "PGM / RUN BY / DATE"),
        (marker.upper(), "MARKER NAME"),
        ("  4119000.0000 -4410000.0000 -2389000.0000", "APPROX POSITION XYZ"),
        ("     2    L1    C1", "# / TYPES OF OBSERV"),
        ("    15.000", "INTERVAL"),
        ("  2016     9     1     0     0    0.0000000     GPS", "TIME OF FIRST OBS"),
        ("", "END OF HEADER"),
    ]
    lines = ["%-60s%s" % (text, label) for text, label in header]
    for epoch in range(8):
        seconds = epoch * 15
        lines.append(" 16  9  1  0 %2d %10.7f  0  2G05G12" % (seconds // 60, seconds % 60))
        lines.append("%14.3f  %14.3f  " % (110000000.125 + epoch, 21000000.250 + epoch))
        lines.append("%14.3f  %14.3f  " % (120000000.500 + epoch, 22000000.750 + epoch))
    return ("\n".join(lines) + "\n").encode("ascii")


def orbit_file():
    lines = ["#cP2016  9  1  0  0  0.00000000      97 ORBIT IGS14 HLM  IGS",
             "## 1912 345600.00000000   900.00000000 57632 0.0000000000000"]
    for epoch in range(4):
        lines.append("*  2016  9  1  0 %2d  0.00000000" % (epoch * 15))
        lines.append("PG05  12345.678901 -23456.789012   3456.789012    123.456789")
    lines.append("EOF")
    return ("\n".join(lines) + "\n").encode("ascii")


def main():
    folder = sys.argv[1]
    day = os.path.join(folder, RBMC_DAY)
    os.makedirs(day, exist_ok=True)
    for station in ("alar", "ambc"):
        with zipfile.ZipFile(os.path.join(day, station + "2451.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr(station + "2451.16o", observation_file(station))
    week = os.path.join(folder, IGS_WEEK)
    os.makedirs(week, exist_ok=True)
    # Unix compress, as the IGS archives keep their older products.
    with open(os.path.join(week, "igs19124.sp3.Z"), "wb") as orbit:
        orbit.write(subprocess.run(["compress", "-c"], input=orbit_file(), stdout=subprocess.PIPE,
                                   check=True).stdout)


if __name__ == "__main__":
    main()
