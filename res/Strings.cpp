/*
 * Looks up string resources by id, returning static text, or empty for unknown ids.
 */
#include "res/Strings.h"

#include "res/Resource.h"

namespace veldrix {

std::string_view LoadString(int id)
{
    switch (id) {
    case IDS_ABOUTBOX:
        return "关于 Veldrix V2.0(&A)...";
    default:
        return {};
    }
}

}  // namespace veldrix
