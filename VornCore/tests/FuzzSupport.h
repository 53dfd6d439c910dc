#pragma once

// Bounded mutation of JSON fixtures: every decoder must answer each mutant
// with a value or a clear error, and never crash.

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace vorn::testing {

inline nlohmann::json randomScalar(std::mt19937& rng) {
    switch (rng() % 9) {
    case 0:
        return nullptr;
    case 1:
        return true;
    case 2:
        return "Note";
    case 3:
        return -1;
    case 4:
        return 1.5;
    case 5:
        return nlohmann::json::array();
    case 6:
        return nlohmann::json::object();
    case 7:
        return "6f9619ff-8b86-d011-b42d-00cf4fc964ff";
    default:
        return std::string(rng() % 4, '[');
    }
}

// Replaces, removes or retypes one value somewhere in the tree.
inline void mutateOnce(nlohmann::json& j, std::mt19937& rng) {
    nlohmann::json* node = &j;
    for (int depth = 0; depth < 6; ++depth) {
        if ((node->is_object() || node->is_array()) && !node->empty() && rng() % 3 != 0) {
            auto it = node->begin();
            std::advance(it, rng() % node->size());
            if (rng() % 4 == 0) {
                if (node->is_object())
                    node->erase(it.key());
                else
                    node->erase(it);
                return;
            }
            node = &*it;
            continue;
        }
        break;
    }
    *node = randomScalar(rng);
}

// Runs `decode` over the fixture's mutants and over corrupted texts of it.
inline void fuzzDecoder(const nlohmann::json& fixture, const std::function<bool(const std::string&)>& decode,
                        int rounds = 400) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    for (int i = 0; i < rounds; ++i) {
        nlohmann::json mutant = fixture;
        for (int n = 1 + rng() % 3; n > 0; --n)
            mutateOnce(mutant, rng);
        (void)decode(mutant.dump());
        std::string text = fixture.dump();
        if (!text.empty())
            text.resize(rng() % text.size());
        (void)decode(text);
    }
    (void)decode("1e999");
    (void)decode("");
    SUCCEED() << "seed " << seed;
}

} // namespace vorn::testing
