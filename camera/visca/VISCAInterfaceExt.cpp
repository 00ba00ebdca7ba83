#include "VISCAInterfaceExt.h"

// Null when the interface cannot be made (memory, threads); nothing is thrown.
PTZInterface* createVISCAInterface() {
    try {
        return new VISCAInterfaceExt();
    } catch (...) {
        return nullptr;
    }
}

PTZInterface* createVISCAInterface(int comPort) {
    try {
        return new VISCAInterfaceExt(comPort);
    } catch (...) {
        return nullptr;
    }
}
