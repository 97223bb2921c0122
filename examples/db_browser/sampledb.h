// A small sample database: the nine Austrian state capitals, the Danube and Lake Neusiedl.
#pragma once

#include <string>

namespace browser {

/// Number of towns in the sample database.
inline constexpr int SampleTownCount = 9;
/// Number of items in the sample database (the towns, a river and a lake).
inline constexpr int SampleItemCount = SampleTownCount + 2;

/// Creates the sample database at BaseName (the files BaseName.orvgds, .orvgdd and the indexes;
/// existing files of that name are opened and the items added to them, so pass a new name).
/// Raises the database's errors (EORVGeoDBError, EInOutError).
void CreateSampleDatabase(const std::string& BaseName);

}  // namespace browser
