// Writes the position correction table of the map library: for every point
// of the 0.1-degree grid from 72.0 E to 137.9 E and 10.0 N to 54.9 N, the
// point's position in the street maps' frame by the public GCJ-02 offset
// formula, in units of 0.00001 degree. Text, two grid points a line, each
// integer right-aligned in 12 characters, lines ended by CR LF.
//
//   MakeGpsTable OUT
#include "mapcanvas/MapGeo.h"

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: MakeGpsTable OUT\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    int column = 0;
    for (int r = 0; r < 450; ++r)
        for (int c = 0; c < 660; ++c) {
            const double lng = 72.0 + 0.1 * c, lat = 10.0 + 0.1 * r;
            double x = lng, y = lat;
            mapgeo::WgsToGcj(lng, lat, &x, &y);
            fprintf(out, "%12ld%12ld", std::lround(x * 100000.0), std::lround(y * 100000.0));
            if (++column == 2) {
                fputs("\r\n", out);
                column = 0;
            }
        }
    return fclose(out) == 0 ? 0 : 1;
}
