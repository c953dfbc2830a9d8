#include "engine/tables/EngineTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace Volmane::tables;

namespace {

// The data file the tables are generated from: name -> values.
std::map<std::string, std::vector<double>> ReadLookupData() {
    std::ifstream in(std::string(VOLMANE_SOURCE_DIR) + "/engine/tables/data/lookup_tables.txt");
    std::map<std::string, std::vector<double>> tables;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, type, value;
        if (!(words >> name >> type) || name[0] == '#') {
            continue;
        }
        while (words >> value) {
            tables[name].push_back(type == "float" ? double(std::stof(value)) : std::stod(value));
        }
    }
    return tables;
}

template <typename Table>
void ExpectTable(const std::map<std::string, std::vector<double>>& inData, const std::string& inName,
                 const Table& inTable) {
    ASSERT_TRUE(inData.count(inName)) << inName;
    const std::vector<double>& values = inData.at(inName);
    ASSERT_EQ(values.size(), inTable.size()) << inName;
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(double(inTable[i]), values[i]) << inName << "[" << i << "]";
    }
}

} // namespace

TEST(LookupTablesTest, GeneratedTablesMatchTheirData) {
    const auto data = ReadLookupData();
    ExpectTable(data, "ArpeggioRateTable", ArpeggioRateTable);
    ExpectTable(data, "ClockRateTable", ClockRateTable);
    ExpectTable(data, "PulserRateTable", PulserRateTable);
    ExpectTable(data, "GravityCycleTable", GravityCycleTable);
    ExpectTable(data, "FunctionGeneratorCycleTable", FunctionGeneratorCycleTable);
    ExpectTable(data, "SequencerStepTable", SequencerStepTable);
    ExpectTable(data, "EmphasisFirCoefficients", EmphasisFirCoefficients);
    ExpectTable(data, "ReverbAllpassLengths", ReverbAllpassLengths);
    ExpectTable(data, "ReverbCombLengths", ReverbCombLengths);
}

TEST(LookupTablesTest, FractionsAreTheNearestFloats) {
    EXPECT_EQ(PulserRateTable[1], 1.0f / 12.0f);
    EXPECT_EQ(FunctionGeneratorCycleTable[9], 1.0f / 3.0f);
    EXPECT_EQ(FunctionGeneratorCycleTable[11], 1.0f / 6.0f);
    EXPECT_EQ(FunctionGeneratorCycleTable[15], 1.0f / 24.0f);
    EXPECT_EQ(SequencerStepTable[3], 1.0f / 12.0f);
    // Two separate tables with the same values.
    EXPECT_NE(static_cast<const void*>(&ArpeggioRateTable), static_cast<const void*>(&ClockRateTable));
    EXPECT_EQ(ArpeggioRateTable, ClockRateTable);
}

TEST(LookupTablesTest, OtherNamesReferToTheSameTables) {
    EXPECT_EQ(&WavefolderTable, &FoldAntiderivativeTable);
    EXPECT_EQ(&EmphasisCoefficients, &EmphasisFirCoefficients);
    EXPECT_EQ(&GravityLoopBars, &GravityCycleTable);
    EXPECT_EQ(&PulserRates, &PulserRateTable);
    EXPECT_EQ(&ArpeggioRates, &ArpeggioRateTable);
    EXPECT_EQ(&FunctionGeneratorBars, &FunctionGeneratorCycleTable);
}

TEST(LookupTablesTest, ReverbLineLengths) {
    EXPECT_EQ(ReverbLineLength(ReverbAllpassLengths[0], 48000.0, false), 605);
    EXPECT_EQ(ReverbLineLength(ReverbAllpassLengths[0], 48000.0, true), 630);
    EXPECT_EQ(ReverbLineLength(ReverbCombLengths[0], 48000.0, false), 1214);
    EXPECT_EQ(ReverbLineLength(ReverbCombLengths[0], 48000.0, true), 1239);
    EXPECT_EQ(ReverbLineLength(ReverbAllpassLengths[0], 22050.0, false), 278);
    EXPECT_EQ(ReverbLineLength(ReverbAllpassLengths[0], 22050.0, true), 289);
    EXPECT_EQ(ReverbLineLength(ReverbAllpassLengths[0], 44100.0, false), 556);
    EXPECT_EQ(ReverbLineLength(ReverbAllpassLengths[5], 1.0, false), 1); // never shorter than one
    EXPECT_EQ(ReverbLineLength(ReverbAllpassLengths[5], 0.0, true), 1);
}

TEST(LookupTablesTest, EmphasisTapsResponse) {
    const auto& c = EmphasisFirCoefficients;
    EXPECT_NEAR(c[0] + 2.0f * (c[1] + c[2] + c[3] + c[4]), 1.0f, 1e-7f);
    const struct {
        double fraction, db;
    } points[] = {{0.1, 0.52}, {0.2, 2.91}, {0.25, 4.77}, {0.3, 6.94}, {0.4, 11.27}, {0.5, 13.14}};
    for (const auto& p : points) {
        const double w = 2.0 * std::numbers::pi * p.fraction;
        double gain = c[0];
        for (int k = 1; k < 5; ++k) {
            gain += 2.0 * c[static_cast<std::size_t>(k)] * std::cos(k * w);
        }
        EXPECT_NEAR(20.0 * std::log10(std::abs(gain)), p.db, 0.01) << p.fraction;
    }
}
