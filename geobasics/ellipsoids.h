// Reference ellipsoids: the 61 ellipsoids with identifiers, names and axes, and the parameter functions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <base/errors.h>

namespace orv {

/// The reference ellipsoids known to the library, one byte wide, ordinals 0 to 60. The tables
/// `GeoEllipsoidId`, `GeoEllipsoidName` and `GeoEllipsoidData` are indexed by it. Only these 61
/// values are valid. The tables are indexed without a check; the functions of this library that
/// take a `TGeoEllipsoid` raise EORVGeoBasicsError "invalid ellipsoid" for a value above 60
/// instead of reading outside the tables.
enum TGeoEllipsoid : std::uint8_t {
  gelWGS84 = 0,      ///< WGS 1984
  gelWGS72,          ///< WGS 1972
  gelWGS66,          ///< WGS 1966
  gelWGS60,          ///< WGS 1960
  gelClrk80RGS,      ///< Clarke 1880 RGS
  gelClrk66,         ///< Clarke 1866
  gelBess41,         ///< Bessel 1841
  gelBess41Jap,      ///< Bessel 1841 (Japan)
  gelBess41Nam,      ///< Bessel 1841 (Namibia)
  gelNewInt67,       ///< New International 1967
  gelInt24,          ///< International 1924
  gelEver69,         ///< Everest 1969 (Malaysia)
  gelEver56,         ///< Everest 1956 (India)
  gelEver48,         ///< Everest 1948
  gelEver30Ind,      ///< Everest 1830 (India 1937 adj.)
  gelEverPak,        ///< Everest (Pakistan)
  gelEverest,        ///< Everest (1967 Definition)
  gelGRS80,          ///< GRS 1980
  gelAiry30,         ///< Airy 1830
  gelModifAiry,      ///< Modified Airy
  gelFish68,         ///< Fisher 1968
  gelFish60,         ///< Fisher 1960
  gelModifFish60,    ///< Modified Fisher 1960
  gelAuNat65,        ///< Australian Nat 1965
  gelKrass40,        ///< Krassovsky 1940
  gelHough60,        ///< Hough 1960
  gelSphere,         ///< Normal Sphere
  gelIndo74,         ///< Indonesian 1974
  gelHelm06,         ///< Helmert 1906
  gelSGS85,          ///< SGS 1985
  gelSAm69,          ///< South American 1969
  gelATS77,          ///< ATS77
  gelAuthSph,        ///< Authalic Sphere
  gelBesselMod,      ///< Bessel Modified
  gelCGCS2000,       ///< CGCS2000
  gelClrk58,         ///< Clarke 1858
  gelClrk66Mich,     ///< Clarke 1866 Michigan
  gelClrk80,         ///< Clarke 1880
  gelClrk80Arc,      ///< Clarke 1880 (Arc)
  gelClrk80Benoit,   ///< Clarke 1880 (Benoit)
  gelClrk80IGN,      ///< Clarke 1880 (IGN)
  gelClrk80intfoot,  ///< Clarke 1880 (international foot)
  gelClrk80SGA22,    ///< Clarke 1880 (SGA 1922)
  gelDan76,          ///< Danish 1876
  gelEver30,         ///< Everest (1830 Definition)
  gelEver75,         ///< Everest 1830 (1975 Definition)
  gelGEM10C,         ///< GEM 10C
  gelGRS67,          ///< GRS 1967
  gelGRS67Mod,       ///< GRS 1967 Modified
  gelHughes80,       ///< Hughes 1980
  gelIAG75,          ///< IAG 1975
  gelInt24AuthSph,   ///< International 1924 Authalic Sphere
  gelOSU86F,         ///< OSU86F
  gelOSU91A,         ///< OSU91A
  gelPlessis17,      ///< Plessis 1817
  gelPopVisSphere,   ///< Popular Visualisation Sphere
  gelPZ90,           ///< PZ-90
  gelStruve60,       ///< Struve 1860
  gelWarOffice,      ///< War Office
  gelHongKong63,     ///< Hong Kong 1963
  gelNahrwan29       ///< Nahrwan 1929
};

/// Number of reference ellipsoids (rows of the ellipsoid tables).
inline constexpr int GeoEllipsoidCount = 61;

/// Identifier text of each ellipsoid, identical to the enumerator's name ("gelWGS84", ...).
inline constexpr std::array<std::string_view, GeoEllipsoidCount> GeoEllipsoidId = {
    "gelWGS84",        "gelWGS72",         "gelWGS66",       "gelWGS60",     "gelClrk80RGS",
    "gelClrk66",       "gelBess41",        "gelBess41Jap",   "gelBess41Nam", "gelNewInt67",
    "gelInt24",        "gelEver69",        "gelEver56",      "gelEver48",    "gelEver30Ind",
    "gelEverPak",      "gelEverest",       "gelGRS80",       "gelAiry30",    "gelModifAiry",
    "gelFish68",       "gelFish60",        "gelModifFish60", "gelAuNat65",   "gelKrass40",
    "gelHough60",      "gelSphere",        "gelIndo74",      "gelHelm06",    "gelSGS85",
    "gelSAm69",        "gelATS77",         "gelAuthSph",     "gelBesselMod", "gelCGCS2000",
    "gelClrk58",       "gelClrk66Mich",    "gelClrk80",      "gelClrk80Arc", "gelClrk80Benoit",
    "gelClrk80IGN",    "gelClrk80intfoot", "gelClrk80SGA22", "gelDan76",     "gelEver30",
    "gelEver75",       "gelGEM10C",        "gelGRS67",       "gelGRS67Mod",  "gelHughes80",
    "gelIAG75",        "gelInt24AuthSph",  "gelOSU86F",      "gelOSU91A",    "gelPlessis17",
    "gelPopVisSphere", "gelPZ90",          "gelStruve60",    "gelWarOffice", "gelHongKong63",
    "gelNahrwan29",
};

/// Human-readable name of each ellipsoid ("WGS 1984", ...).
inline constexpr std::array<std::string_view, GeoEllipsoidCount> GeoEllipsoidName = {
    "WGS 1984",
    "WGS 1972",
    "WGS 1966",
    "WGS 1960",
    "Clarke 1880 RGS",
    "Clarke 1866",
    "Bessel 1841",
    "Bessel 1841 (Japan)",
    "Bessel 1841 (Namibia)",
    "New International 1967",
    "International 1924",
    "Everest 1969 (Malaysia)",
    "Everest 1956 (India)",
    "Everest 1948",
    "Everest 1830 (India 1937 adj.)",
    "Everest (Pakistan)",
    "Everest (1967 Definition)",
    "GRS 1980",
    "Airy 1830",
    "Modified Airy",
    "Fisher 1968",
    "Fisher 1960",
    "Modified Fisher 1960",
    "Australian Nat 1965",
    "Krassovsky 1940",
    "Hough 1960",
    "Normal Sphere",
    "Indonesian 1974",
    "Helmert 1906",
    "SGS 1985",
    "South American 1969",
    "ATS77",
    "Authalic Sphere",
    "Bessel Modified",
    "CGCS2000",
    "Clarke 1858",
    "Clarke 1866 Michigan",
    "Clarke 1880",
    "Clarke 1880 (Arc)",
    "Clarke 1880 (Benoit)",
    "Clarke 1880 (IGN)",
    "Clarke 1880 (international foot)",
    "Clarke 1880 (SGA 1922)",
    "Danish 1876",
    "Everest (1830 Definition)",
    "Everest 1830 (1975 Definition)",
    "GEM 10C",
    "GRS 1967",
    "GRS 1967 Modified",
    "Hughes 1980",
    "IAG 1975",
    "International 1924 Authalic Sphere",
    "OSU86F",
    "OSU91A",
    "Plessis 1817",
    "Popular Visualisation Sphere",
    "PZ-90",
    "Struve 1860",
    "War Office",
    "Hong Kong 1963",
    "Nahrwan 1929",
};

/// Axes of each ellipsoid in metres: `GeoEllipsoidData[e][0]` is the semi-major axis a,
/// `GeoEllipsoidData[e][1]` the semi-minor axis b. Four rows are spheres (a = b): gelSphere,
/// gelAuthSph, gelInt24AuthSph and gelPopVisSphere. Every other parameter is derived from a and b.
inline constexpr std::array<std::array<double, 2>, GeoEllipsoidCount> GeoEllipsoidData = {{
    {6378137, 6356752.314245},       // gelWGS84
    {6378135, 6356750.519915},       // gelWGS72
    {6378145, 6356759.769356},       // gelWGS66
    {6378165, 6356783.286959},       // gelWGS60
    {6378249.145, 6356514.86955},    // gelClrk80RGS
    {6378206.4, 6356583.8},          // gelClrk66
    {6377397.155, 6356078.96284},    // gelBess41
    {6377397.155, 6356078.963},      // gelBess41Jap
    {6377483.865, 6356165.382966},   // gelBess41Nam
    {6378157.5, 6356772.2},          // gelNewInt67
    {6378388, 6356911.94613},        // gelInt24
    {6377295.664, 6356094.667915},   // gelEver69
    {6377301.243, 6356100.228368},   // gelEver56
    {6377304.063, 6356103.039},      // gelEver48
    {6377276.3452, 6356075.4133},    // gelEver30Ind
    {6377309.613, 6356108.570542},   // gelEverPak
    {6377298.556, 6356097.550301},   // gelEverest
    {6378137, 6356752.31414},        // gelGRS80
    {6377563.396, 6356256.91},       // gelAiry30
    {6377340.189, 6356034.448},      // gelModifAiry
    {6378150, 6356768.337303},       // gelFish68
    {6378166, 6356784.283666},       // gelFish60
    {6378155, 6356773.3205},         // gelModifFish60
    {6378160, 6356774.719},          // gelAuNat65
    {6378245, 6356863.0188},         // gelKrass40
    {6378270, 6356794.343479},       // gelHough60
    {6370997, 6370997},              // gelSphere
    {6378160, 6356774.504086},       // gelIndo74
    {6378200, 6356818.169628},       // gelHelm06
    {6378136, 6356751.301569},       // gelSGS85
    {6378160, 6356774.719},          // gelSAm69
    {6378135, 6356750.304922},       // gelATS77
    {6371000, 6371000},              // gelAuthSph
    {6377492.018, 6356173.508713},   // gelBesselMod
    {6378137, 6356752.31414},        // gelCGCS2000
    {6378293.6452, 6356617.987671},  // gelClrk58
    {6378450.0475, 6356826.62144},   // gelClrk66Mich
    {6378249.1448, 6356514.966196},  // gelClrk80
    {6378249.145, 6356514.966399},   // gelClrk80Arc
    {6378300.789, 6356566.435},      // gelClrk80Benoit
    {6378249.2, 6356515},            // gelClrk80IGN
    {6378306.3696, 6356571.996},     // gelClrk80intfoot
    {6378249.2, 6356514.996942},     // gelClrk80SGA22
    {6377019.2567, 6355762.525844},  // gelDan76
    {6377299.3656, 6356098.35901},   // gelEver30
    {6377299.151, 6356098.14512},    // gelEver75
    {6378137, 6356752.314245},       // gelGEM10C
    {6378160, 6356774.516091},       // gelGRS67
    {6378160, 6356774.719195},       // gelGRS67Mod
    {6378273, 6356889.449},          // gelHughes80
    {6378140, 6356755.288158},       // gelIAG75
    {6371228, 6371228},              // gelInt24AuthSph
    {6378136.2, 6356751.516927},     // gelOSU86F
    {6378136.3, 6356751.616592},     // gelOSU91A
    {6376523, 6355862.933256},       // gelPlessis17
    {6378137, 6378137},              // gelPopVisSphere
    {6378136, 6356751.361746},       // gelPZ90
    {6378298.3, 6356657.14267},      // gelStruve60
    {6378300, 6356751.689189},       // gelWarOffice
    {6378235.6, 6356560.13971},      // gelHongKong63
    {6378300.782, 6356566.42744},    // gelNahrwan29
}};

/// Semi-minor axis b (metres) of the ellipsoid with semi-major axis `a` (metres) and reciprocal
/// flattening `rf` (dimensionless): a (1 - 1/rf), evaluated with a correction term so that it is
/// within one unit in the last place of the exact value. rf = 0 means a sphere and returns a;
/// so does an infinite rf (zero flattening).
/// Raises EORVGeoBasicsError "invalid reciprocal flattening" when rf is negative or NaN.
/// 0 < rf < 1 is outside the domain (the result is negative); it is not rejected.
double EllipsoidMinAxFlat(double a, double rf);

/// Semi-minor axis b (metres) from the semi-major axis `a` (metres) and the squared eccentricity
/// `e2`: a sqrt(1 - e2). Raises EORVGeoBasicsError "invalid eccentricity" when e2 is negative or
/// NaN. There is no upper check: e2 above 1 is outside the domain and gives NaN.
double EllipsoidMinAxEcc(double a, double e2);

/// Squared first eccentricity 1 - b²/a² of `ellipsoid` (0 for the spheres). Evaluated as
/// (a - b)(a + b)/a² in extended (double-double) arithmetic, so the result is the exact value
/// correctly rounded (a plain 1 - b*b/(a*a) is off by an ulp or two for most rows).
/// Raises EORVGeoBasicsError "invalid ellipsoid" for a value outside the table.
double GeoEllEccSquared(TGeoEllipsoid ellipsoid);

/// Squared first eccentricity of the ellipsoid with axes `p` and `q` (metres, either order: the
/// larger is taken as the major axis): 1 - minor²/major², evaluated as in the ellipsoid overload.
/// Equal axes give 0; NaN input gives NaN; never raises.
double GeoEllEccSquared(double p, double q);

/// Squared first eccentricity 2/rf - 1/rf² from the reciprocal flattening `rf` (f(2 - f) with
/// f = 1/rf); rf = 0 (a sphere) gives 0. Not checked: NaN gives NaN, rf between -1 and 1
/// gives a value outside 0..1. Never raises.
double GeoEllEccSquared(double rf);

/// Reciprocal flattening a/(a - b) of `ellipsoid`; 0 for the spheres. For gelWGS84 this is
/// 298.2572235604902, the exact value of the stored axes correctly rounded (the algebraically
/// equal 1/(1 - b/a) would give 298.257223560493). Raises EORVGeoBasicsError "invalid
/// ellipsoid" for a value outside the table.
double RecipFlattening(TGeoEllipsoid ellipsoid);

/// Reciprocal flattening a/(a - b) from the axes `a` and `b` (metres); 0 when a equals b. The
/// arguments are not reordered: with the minor axis first the result is negative. NaN input
/// gives NaN; an infinite `a` with a finite `b` gives 1 (b/a = 0); never raises.
double RecipFlattening(double a, double b);

/// Reciprocal flattening from the squared eccentricity `e2`: 1/(1 - sqrt(1 - e2)), evaluated as
/// the equal (1 + sqrt(1 - e2))/e2 so that a tiny e2 does not divide by zero. e2 = 0 (a sphere)
/// gives 0; e2 = 1 gives 1. A positive e2 so small (below about 1.1e-308) that the result would
/// overflow gives the largest finite double. Raises EORVGeoBasicsError "invalid eccentricity" when
/// e2 is below 0, above 1 or NaN.
double RecipFlattening(double e2);

}  // namespace orv
