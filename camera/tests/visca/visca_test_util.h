#pragma once
#include "SimViscaCamera.h"

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using vorkel::sim::Bytes;
using vorkel::sim::SimViscaCamera;

// Polls cond until it holds or the time is up; every wait in these tests is bounded.
template <class Cond>
bool waitUntil(Cond cond, std::chrono::milliseconds timeout = 2000ms) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
