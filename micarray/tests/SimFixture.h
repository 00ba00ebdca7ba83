// Shared by the tests that run against the simulated hidapi.
#pragma once

#include "hidapi_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override { hidsim_reset(); }
    void TearDown() override { hidsim_reset(); }

    static void sim(const std::string &line) { ASSERT_EQ(hidsim_command(line.c_str()), 0) << line; }
    static long counter(const char *path, const char *name) { return hidsim_counter(path, name); }
    static std::vector<unsigned char> lastWrite(const char *path) {
        std::vector<unsigned char> buf(hidsim_last_write(path, nullptr, 0));
        hidsim_last_write(path, buf.data(), buf.size());
        return buf;
    }
    // Hex bytes (blanks allowed) padded with zeros to `length`.
    static std::vector<unsigned char> hex(const std::string &text, size_t length = 0) {
        std::vector<unsigned char> out;
        std::string digits;
        for (char c : text)
            if (c != ' ') digits.push_back(c);
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        if (out.size() < length) out.resize(length, 0);
        return out;
    }
    // Bytes as the simulator's commands take them (descriptor=, input).
    static std::string hexText(const std::vector<unsigned char> &bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char b : bytes) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out;
    }
    // The writes the device took, in order, from write number `from` on.
    static std::vector<std::vector<unsigned char>> writes(const char *path, long from = 0) {
        std::vector<std::vector<unsigned char>> out;
        for (long i = from; i < hidsim_counter(path, "received"); ++i) {
            std::vector<unsigned char> buf(hidsim_write_at(path, i, nullptr, 0));
            hidsim_write_at(path, i, buf.data(), buf.size());
            out.push_back(buf);
        }
        return out;
    }
};
