#include "modules/organizations/records/linkedclasses.h"

#include "linker/classregistry.h"
#include "linker/objectlinker.h"

namespace beacon {

TSQLItemClass LinkedItemClass(int type, TSQLItemClass builtIn)
{
    TKOBLinker* linker = CurrentLinker();
    if (!linker)
        return builtIn;
    const TClassRef& ref = linker->GetItemClass(type);
    if (ref.Kind != TClassKind::Record || !ref.NewObject)
        throw AbortError(QStringLiteral("Třída %1 typu objektu %2 není třída záznamu").arg(ref.Name).arg(type));
    // The registry's factory also runs the set-up with no owner; the list runs it again with
    // itself as the owner when it takes the record.
    return [factory = ref.NewObject, name = ref.Name, type]() -> std::unique_ptr<TSQLItemObject> {
        std::unique_ptr<TSQLObject> object = factory(nullptr);
        auto* item = dynamic_cast<TSQLItemObject*>(object.get());
        if (!item)
            throw AbortError(QStringLiteral("Třída %1 typu objektu %2 není třída záznamu").arg(name).arg(type));
        object.release();
        return std::unique_ptr<TSQLItemObject>(item);
    };
}

} // namespace beacon
