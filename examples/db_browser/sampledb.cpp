// The sample database of the browser: towns as points, a river and a lake as outlines.
#include "sampledb.h"

#include <geodb/geodb.h>

#include <array>

namespace browser {

void CreateSampleDatabase(const std::string& BaseName) {
  orv::TGeoDB db(nullptr);
  db.SetDBName(BaseName);  // creates the seven files
  db.SetDescription("Sample: Austrian state capitals, the Danube, Lake Neusiedl");
  constexpr double kDate = 45292;  // 2024-01-01, days since 1899-12-30

  struct TTown {
    const char* Name;
    float Latitude, Longitude, Altitude;
  };
  constexpr std::array<TTown, SampleTownCount> kTowns = {{
      {"Wien", 48.2082F, 16.3738F, 171},
      {"St. P\xC3\xB6lten", 48.2047F, 15.6256F, 267},  // UTF-8, stored as Windows-1252
      {"Linz", 48.3069F, 14.2858F, 266},
      {"Salzburg", 47.8095F, 13.0550F, 424},
      {"Innsbruck", 47.2692F, 11.4041F, 574},
      {"Bregenz", 47.5031F, 9.7471F, 427},
      {"Klagenfurt", 46.6365F, 14.3122F, 446},
      {"Graz", 47.0707F, 15.4395F, 353},
      {"Eisenstadt", 47.8456F, 16.5233F, 182},
  }};
  // Batch the index writes: they go to the files once, when LazyWrite is switched off.
  db.SetLazyWrite(true);
  for (const TTown& t : kTowns)
    db.AddTown(t.Name, kDate, 0, orv::TSCoords{t.Latitude, t.Longitude}, t.Altitude, 1, 0);

  // Outlines: the box arguments are replaced by the outline's own box.
  const orv::TgdbPolygon danube = {{48.574F, 13.466F}, {48.451F, 13.890F}, {48.306F, 14.287F},
                                   {48.231F, 14.620F}, {48.163F, 14.985F}, {48.228F, 15.334F},
                                   {48.386F, 15.520F}, {48.409F, 15.602F}, {48.341F, 16.060F},
                                   {48.208F, 16.401F}, {48.119F, 16.710F}, {48.142F, 16.943F}};
  db.AddRiver("Danube", danube, kDate, 0, 0, 0, 0, 0, 150, 2, 0);
  const orv::TgdbPolygon neusiedl = {{47.955F, 16.772F}, {47.940F, 16.860F}, {47.860F, 16.853F},
                                     {47.780F, 16.830F}, {47.712F, 16.800F}, {47.735F, 16.725F},
                                     {47.820F, 16.700F}, {47.900F, 16.720F}};
  db.AddLake("Neusiedler See", neusiedl, kDate, 0, 0, 0, 0, 0, 115, 3, 0);
  db.SetLazyWrite(false);
  db.Close();  // raises when the last write fails
}

}  // namespace browser
