// Tropospheric delay along a slant path: the UNB3m zenith delays (a
// standard atmosphere by latitude and season, no meteorological input) with
// the Niell hydrostatic and wet mapping functions.
//
// Inputs: geodetic latitude (rad), height above sea level (m), day of year,
// elevation angle (rad). Delays in metres, elevation rates per radian.
// The model is meant for a line of sight above the horizon: an elevation
// that is not positive, a non-finite input, or a height at which the
// standard atmosphere has no temperature left is refused with all outputs 0
// and a message in the last-error text.
#pragma once

namespace corvane {

// Zenith hydrostatic delay, hydrostatic mapping value, zenith wet delay,
// wet mapping value, and the slant delay zhd * mh + zwd * mw.
void unb3m(double lat, double height, double doy, double elev, double& zhd,
           double& mh, double& zwd, double& mw, double& delay);
// The same zenith delays with the elevation derivatives of the two mapping
// functions and the elevation rate of the slant delay.
void unb3mr(double lat, double height, double doy, double elev, double& zhd,
            double& dmh, double& zwd, double& dmw, double& rate);
// Slant delay (m) and its elevation rate (m/rad).
void slantdelayunb3(double lat, double height, double doy, double elev,
                    double& delay, double& rate);

}  // namespace corvane
