#!/usr/bin/python3
"""Writes Brazil's outline and its 27 states' borders, thinned, as the small
data file the program carries (read by StateBorders.cpp).

Input: the Digital Chart of the World as Debian's gmt-dcw keeps it
(dcw-gmt.nc, netCDF-4), read with python3-netcdf4. Per area "<CODE>_lon" and
"<CODE>_lat" hold 16-bit steps over the attributes min and scale; 65535 in
either parts the area's lines.

Output, all little-endian:
    "VTBR"                      magic
    uint16  format version (1)
    uint16  number of areas
    float64 thinning step in degrees
  per area (BR first, then BRAC ... BRTO):
    uint8   length of the code, then the code in ASCII
    float64 longitude min, longitude scale, latitude min, latitude scale
    uint32  number of lines
    per line:
      uint32  number of points (2 or more)
      uint16  first point's longitude step, uint16 its latitude step
      per further point: the change in longitude step, then in latitude
        step, from the point before, each zigzag-encoded (0, -1, 1, -2 ...
        as 0, 1, 2, 3 ...) in a varint of 7 bits a byte, low bits first,
        the high bit set on all but the last byte
The chart's own steps are kept, so that the reader computes the very same
coordinates (min + step / scale, longitudes past 180 moved by -360) as
reading the chart itself would. A line keeps its first and last points and
drops any point within the step of the last one kept, in both coordinates.
"""

import argparse
import os
import struct
import sys

MAGIC = b"VTBR"
VERSION = 1
LINE_BREAK = 65535
STATES = ["AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
          "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"]


def read_axis(chart, name):
    variable = chart.variables[name]
    variable.set_auto_maskandscale(False)
    # As double: the reader's arithmetic is in double too.
    minimum = float(variable.getncattr("min"))
    scale = float(variable.getncattr("scale"))
    if scale <= 0.0:
        raise ValueError("%s: scale %r" % (name, scale))
    return [int(step) for step in variable[:]], minimum, scale


def thinned_lines(lon, lon_min, lon_scale, lat, lat_min, lat_scale, step):
    """The area's lines as lists of (lon step, lat step), thinned."""
    def position(i):
        longitude = lon_min + lon[i] / lon_scale
        if longitude > 180.0:
            longitude -= 360.0
        return lat_min + lat[i] / lat_scale, longitude

    lines = []
    line = []       # indexes into the axes
    last_kept = None

    def flush():
        if len(line) >= 2:
            lines.append([(lon[i], lat[i]) for i in line])
        line.clear()

    for i in range(len(lon)):
        if lon[i] == LINE_BREAK or lat[i] == LINE_BREAK:
            flush()
            continue
        point = position(i)
        # The end of the line as the chart marks it: the next longitude a break.
        last = i + 1 == len(lon) or lon[i + 1] == LINE_BREAK
        if line and not last and abs(point[0] - last_kept[0]) < step and abs(point[1] - last_kept[1]) < step:
            continue
        line.append(i)
        last_kept = point
    flush()
    return lines


def zigzag(change):
    return change * 2 if change >= 0 else -change * 2 - 1


def varint(value):
    encoded = bytearray()
    while value >= 0x80:
        encoded.append((value & 0x7F) | 0x80)
        value >>= 7
    encoded.append(value)
    return encoded


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--chart", required=True, help="dcw-gmt.nc of gmt-dcw")
    parser.add_argument("--step", type=float, default=0.02, help="thinning step in degrees")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    try:
        import netCDF4
    except ImportError:
        sys.exit("make_borders.py: netCDF4 for Python is missing (Debian package python3-netcdf4)")
    try:
        chart = netCDF4.Dataset(args.chart, "r")
    except OSError as error:
        sys.exit("make_borders.py: cannot read %s: %s" % (args.chart, error))

    codes = ["BR"] + ["BR" + state for state in STATES]
    out = bytearray(MAGIC + struct.pack("<HHd", VERSION, len(codes), args.step))
    points = 0
    with chart:
        for code in codes:
            try:
                lon, lon_min, lon_scale = read_axis(chart, code + "_lon")
                lat, lat_min, lat_scale = read_axis(chart, code + "_lat")
            except (KeyError, AttributeError, ValueError) as error:
                sys.exit("make_borders.py: %s has no usable area %s (%s)" % (args.chart, code, error))
            if len(lon) != len(lat):
                sys.exit("make_borders.py: %s: %s has %d longitudes and %d latitudes"
                         % (args.chart, code, len(lon), len(lat)))
            lines = thinned_lines(lon, lon_min, lon_scale, lat, lat_min, lat_scale, args.step)
            out += struct.pack("<B", len(code)) + code.encode("ascii")
            out += struct.pack("<ddddI", lon_min, lon_scale, lat_min, lat_scale, len(lines))
            for line in lines:
                out += struct.pack("<IHH", len(line), line[0][0], line[0][1])
                for before, point in zip(line, line[1:]):
                    out += varint(zigzag(point[0] - before[0])) + varint(zigzag(point[1] - before[1]))
                points += len(line)

    # Whole or not at all: the build never sees half a file.
    partial = args.output + ".part"
    with open(partial, "wb") as file:
        file.write(out)
    os.replace(partial, args.output)
    print("make_borders.py: %d areas, %d points, %d bytes" % (len(codes), points, len(out)))


if __name__ == "__main__":
    main()
