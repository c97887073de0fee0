// The extension hook of the builder: a plugin may bind services before the
// container is frozen and look at the frozen container afterwards.
#pragma once

#include "tirlo/container.hpp"

namespace tirlo {

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void register_services(Container& container) = 0;
    virtual void ready(const ContainerRef& container) = 0;
};

} // namespace tirlo
