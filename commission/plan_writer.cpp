/*
 * Writes plan rows as CSV or JSON, taking cells in PlanField order so that each one lands under
 * its own heading or key.
 */
#include "plan_writer.h"

#include <nlohmann/json.hpp>

#include "address_text.h"
#include "unit_listing.h"

namespace kzd {

std::string PlanCsv(const std::vector<PlanRow>& rows) {
  std::vector<std::string> fields = {"Mac Address"};
  fields.insert(fields.end(), std::begin(kPlanFieldHeadings), std::end(kPlanFieldHeadings));
  std::string out = CsvRecord(fields);
  for (const PlanRow& row : rows) {
    fields = {MacText(row.mac)};
    for (const std::optional<std::string>& cell : row.cells) {
      fields.push_back(cell.value_or(""));
    }
    out += CsvRecord(fields);
  }
  return out;
}

std::string PlanJson(const std::vector<PlanRow>& rows) {
  auto json = nlohmann::ordered_json::array();
  for (const PlanRow& row : rows) {
    nlohmann::ordered_json object = {{"mac", MacText(row.mac)}};
    for (int field = 0; field < kPlanFieldCount; ++field) {
      // Unset becomes null and is not left out, so each object has the same seven keys; ReadJson
      // skips the nulls.
      object[kPlanFieldKeys[field]] =
          row.cells[field] ? nlohmann::ordered_json(*row.cells[field]) : nullptr;
    }
    json.push_back(std::move(object));
  }
  // The default error handler would throw on invalid UTF-8.
  return json.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace) + '\n';
}

}  // namespace kzd
