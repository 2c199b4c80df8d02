#pragma once

#include "framework/ModuleFactory.h"

namespace km
{

/// The class factory of the filter module.
class CFilterModuleFactory final : public CModuleFactoryImpl
{
public:
    CFilterModuleFactory();
};

} // namespace km
