// The B3 observation card: an 80-column fixed-format text, read into and
// written from one observation record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wexla {

// One observation as the card carries it. Angles in degrees, range in km,
// range rate in km/s, angle rates in deg/s, range acceleration in km/s^2,
// sensor position in km. Fields the observation type does not carry are 0.
struct Observation {
  char classification = 'U';
  int32_t satnum = 0;
  int32_t sennum = 0;
  double ds50utc = 0.0;
  double angle1 = 0.0;     // elevation, or declination (types 5, 9)
  double angle2 = 0.0;     // azimuth, or right ascension (types 5, 9)
  double range = 0.0;
  double rr_or_yoe = 0.0;  // range rate, or the equinox indicator (types 5, 9)
  double elrate = 0.0;
  double azrate = 0.0;
  double racc = 0.0;
  int32_t type = 0;        // 0 to 9
  int32_t track = 0;
  int32_t astat = 0;
  int32_t sitetag = 0;     // not carried by the card
  int32_t spadoctag = 0;   // not carried by the card
  double pos[3] = {0.0, 0.0, 0.0};
};

// Which measurement fields an observation type carries.
struct TypeFields {
  bool elaz = false;       // elevation and azimuth
  bool radec = false;      // declination and right ascension
  bool range = false;
  bool range_required = false;
  bool rr = false;         // range rate
  bool rates = false;      // elevation rate, azimuth rate, range acceleration
  bool equinox = false;
  bool pos = false;        // the sensor position on the card
};
TypeFields type_fields(int type);

constexpr int kCardCols = 80;

// Parses a card (a line end and trailing blanks allowed). false with a
// message naming the field and its columns.
bool parse_card(std::string_view card, Observation& obs, std::string& error);

// Writes the 80-column card of an observation. false with a message naming
// the field that cannot be written.
bool format_card(const Observation& obs, std::string& card, std::string& error);

// The card text an observation is identified by: the card without its line
// end and trailing blanks.
std::string_view card_body(std::string_view card);

}  // namespace wexla
