#pragma once

// Bounded mutation of JSON fixtures: every decoder must answer each mutant
// with a value or a clear error, and never crash.

#include <functional>
#include <gtest/gtest.h>
#include <iterator>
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

// Damages one value somewhere in a document of records: walks at most
// `maxSteps` levels down, then removes a key, nulls it, or gives it the wrong
// kind or a value no coder takes. A link's "createdAt" is left alone: a link
// without a date reads as made now, which differs from read to read.
inline void damageOneValue(nlohmann::json& v, std::mt19937& rng, int maxSteps) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    nlohmann::json* at = &v;
    std::string key;
    for (int steps = static_cast<int>(pick(static_cast<std::size_t>(maxSteps))); steps >= 0; --steps) {
        if (at->is_object() && !at->empty()) {
            auto it = at->begin();
            std::advance(it, static_cast<std::ptrdiff_t>(pick(at->size())));
            key = it.key();
            if (steps == 0 || !(it->is_object() || it->is_array()))
                break;
            at = &*it;
        } else if (at->is_array() && !at->empty()) {
            nlohmann::json& e = (*at)[pick(at->size())];
            if (!(e.is_object() || e.is_array())) {
                e = "damaged";
                return;
            }
            at = &e;
            key.clear();
        } else {
            break;
        }
    }
    if (!at->is_object() || key.empty()) {
        *at = 12;
        return;
    }
    if (key == "createdAt" && at->contains("sourceNodeID"))
        return;
    static const nlohmann::json replacements[] = {
        nullptr, "not-a-uuid", 3.5, nlohmann::json::array({1}), nlohmann::json::object(), -1, 0};
    const std::size_t choice = pick(std::size(replacements) + 1);
    if (choice == std::size(replacements))
        at->erase(key);
    else
        (*at)[key] = replacements[choice];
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
