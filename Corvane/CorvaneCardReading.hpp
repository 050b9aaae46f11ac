// Input cards of the function library (JPL_FILE, JPL_START, JPL_STOP) and the
// classifiers of maneuver cards.
#pragma once

#include <string_view>

#include "wendrel_export.h"

namespace corvane {

// Reads the JPL cards of a card file already open on a unit (rewound first).
// 2 for a default "fort.n" unit (refused), else 0.
WENDREL_SIBLING_EXPORT int ReadCorvaneFrFileUnit(int unit);
// Opens a card file, reads its JPL cards and closes it: the open's status or
// the card reader's.
int readcorvanefrfile(std::string_view filename);
// 1 JPL_FILE, 2 JPL_START, 3 JPL_STOP, 100 any other card (upper case expected).
int CorvaneCardType(std::string_view card);

// Maneuver cards: 1 VPCFIL, 2 "VP" in columns 79-80, 3 ACC_, 4 ACC_FILE,
// 100 other (as written, no case folding).
int maneuvcardtype(std::string_view card);
// True when the upper-cased card is a maneuver card (kinds 1-4).
bool ismaneuvcardtype(std::string_view card);

}  // namespace corvane
