// The listing: one table of the view's fields it shows, in their order; each column is named
// as its field, and a number shows in decimal, a text through CellText.
#include "app/cli_listing.h"

#include <array>
#include <memory>
#include <string>
#include <type_traits>

#include "app/cli_output.h"
#include "dive_log/dive_ring.h"
#include "dive_log/dive_text.h"

namespace cli {
namespace {

struct ListingColumn {
  const char* name;
  std::string (*cell)(const ponorTxt& view);
};

template <auto Field>
std::string Cell(const ponorTxt& view) {
  const auto& value = view.*Field;
  if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(value)>>)
    return std::to_string(static_cast<unsigned>(value));
  else return CellText(value);
}

// The field's own name heads its column, so the two cannot drift apart.
#define LISTING_COLUMN(field) \
  ListingColumn { #field, &Cell < &ponorTxt::field> }

const std::array ListingColumns = {
    LISTING_COLUMN(diveNumberText),  LISTING_COLUMN(dateText),
    LISTING_COLUMN(minutesAText),    LISTING_COLUMN(textA),
    LISTING_COLUMN(textB),           LISTING_COLUMN(altitudeCode),
    LISTING_COLUMN(altitudeText),    LISTING_COLUMN(minutesBText),
    LISTING_COLUMN(weatherCode),     LISTING_COLUMN(weatherText),
    LISTING_COLUMN(hundredthsAText), LISTING_COLUMN(suitCode),
    LISTING_COLUMN(suitText),        LISTING_COLUMN(hundredthsBText),
    LISTING_COLUMN(hundredthsCText), LISTING_COLUMN(minutesCText),
    LISTING_COLUMN(hundredthsDText), LISTING_COLUMN(hundredthsEText),
    LISTING_COLUMN(kindText),        LISTING_COLUMN(purposeText),
    LISTING_COLUMN(textC),           LISTING_COLUMN(textD),
    LISTING_COLUMN(textE),           LISTING_COLUMN(alertText),
    LISTING_COLUMN(sampleCount),     LISTING_COLUMN(durationText),
};

#undef LISTING_COLUMN

}  // namespace

void WriteListing(std::ostream& out) {
  for (std::size_t i = 0; i < ListingColumns.size(); ++i)
    out << (i ? "\t" : "") << ListingColumns[i].name;
  out << '\n';
  // The view holds the whole decoded profile; one on the heap serves every dive.
  auto view = std::make_unique<ponorTxt>();
  const pam* node = FirstDive;
  do {
    DiveToText(node->dive, *view);
    std::string row;
    for (std::size_t i = 0; i < ListingColumns.size(); ++i) {
      if (i) row += '\t';
      row += ListingColumns[i].cell(*view);
    }
    row += '\n';
    out << row;
    node = node->next;
  } while (node != FirstDive);
}

}  // namespace cli
