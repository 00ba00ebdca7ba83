#include "VISCAInterfaceExt.h"

#include <new>

PTZInterface* createVISCAInterface() { return new (std::nothrow) VISCAInterfaceExt(); }

PTZInterface* createVISCAInterface(int comPort) { return new (std::nothrow) VISCAInterfaceExt(comPort); }
