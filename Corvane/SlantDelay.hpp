// Tropospheric delay along a slant path: the UNB3m zenith delays (a
// standard atmosphere by latitude and season, no meteorological input) with
// the Niell hydrostatic and wet mapping functions.
//
// Sources:
// - UNB3m: R. F. Leandro, M. C. Santos and R. B. Langley, "UNB neutral
//   atmosphere models: development and performance", Proceedings of the
//   2006 National Technical Meeting of the Institute of Navigation
//   (Monterey, California, 2006): the table of sea-level pressure,
//   temperature, relative humidity, lapse rate and water-vapour factor by
//   latitude (15-75 deg) with their annual amplitudes (times the cosine of
//   the day of year less 28, half a year later in the south);
// - the zenith hydrostatic delay of J. Saastamoinen, "Atmospheric correction
//   for the troposphere and stratosphere in radio ranging of satellites", in
//   The Use of Artificial Satellites for Geodesy, Geophysical Monograph 15,
//   American Geophysical Union (1972) 247-251: 0.0022768 p / (1 - 0.00266
//   cos 2 phi - 0.28e-6 h);
// - the zenith wet delay of J. Askne and H. Nordius, "Estimation of
//   tropospheric delay for microwaves from surface weather data", Radio
//   Science 22 (1987) 379-386, with the mean temperature of the lapse-rate
//   atmosphere;
// - the mapping functions of A. E. Niell, "Global mapping functions for the
//   atmosphere delay at radio wavelengths", Journal of Geophysical Research
//   101 (B2) (1996) 3227-3246: the continued fractions in sin(elevation),
//   the hydrostatic one with its annual term and height correction
//   (a, b, c = 2.53e-5, 5.49e-3, 1.14e-3 per km), the wet one without season.
// What the model is worth against a real atmosphere is what those authors
// measured; this code adds no approximation of its own: it agrees with an
// evaluation written separately from the papers to 1e-12 relative, and its
// elevation rates (analytic derivatives of the continued fractions) with
// central differences to 1e-7 relative.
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
