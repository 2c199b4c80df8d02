#pragma once

#include "kmfilter/HostInterface.h"
#include "os/InterfaceHolder.h"

namespace km
{

/// Holds the host interface of the object behind `source`; nothing when it has none or `source` is empty.
template <class Source>
HRESULT AssignQueriedInterface(CInterfacePtr<IHostInterface>& holder, CInterfacePtr<Source> source)
{
    return holder.ConstructByQuery(source.Get());
}

/// The same, for a source that keeps its reference.
template <class Source>
CInterfacePtr<IHostInterface>& AssignQueriedInterfaceCopy(CInterfacePtr<IHostInterface>& holder,
                                                          const CInterfacePtr<Source>& source)
{
    AssignQueriedInterface(holder, source);
    return holder;
}

} // namespace km
