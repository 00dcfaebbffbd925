// The operating system the application runs on: its build, product version and release name, read from
// the system settings through the sysctl tool.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::internal::operatingsystem {

struct OS {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Branding;

  // "ID", ID, "Name", Name, "Version", Version, "Branding", Branding: the start-up record's attributes.
  std::vector<std::string> AsLogSlice() const;
};

// JSON keys are the field names, in order.
void to_json(base::JSON& j, const OS& os);

// Release names by version key: "10.x" for the tens, the major number from 11 on.
const std::map<std::string, std::string, std::less<>>& macOSNames();

// The release name of a product version, or "MacOS " and the version when the table has none.
std::string releaseName(std::string_view version);

// The record of this system; a setting that cannot be read fails the whole record.
base::Result<OS> platformInfo();

// The value of a system setting as the sysctl tool prints it, without the "name: " prefix, trimmed.
base::Result<std::string> sysctlValue(std::string_view name);

}  // namespace tolvy::internal::operatingsystem
