#pragma once
// What the cooked asset writers share: the options that name fields to leave out, and the
// packer that builds one payload under those options. Every vector is written, empty ones
// too, as the readers need their required lists present even when empty; a text ([ubyte]
// name) is left out when empty, as a cooking tool would; a field named in absentFields is
// always left out. Only the writers' own .cpp files include it: it brings in FlatBuffers.

#include "client/data/cooked/cooked_common_generated.h"
#include "tools/cooked/cooked_write_options.h"
#include "tools/cooked/cooked_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native::cooked_writer
{

class CookedAssetPacker
{
  public:
    template <typename T> using Offset = flatbuffers::Offset<T>;
    template <typename T> using VectorOffset = flatbuffers::Offset<flatbuffers::Vector<T>>;
    template <typename T> using TablesOffset = VectorOffset<flatbuffers::Offset<T>>;

    explicit CookedAssetPacker(const CookedAssetWriteOptions& options) : options_(options) {}

    flatbuffers::FlatBufferBuilder fbb;

    // field is "Table.field".
    bool present(std::string_view field) const
    {
        return std::find(options_.absentFields.begin(), options_.absentFields.end(), field) ==
               options_.absentFields.end();
    }

    template <typename T> VectorOffset<T> scalars(std::string_view field, const std::vector<T>& values)
    {
        return present(field) ? fbb.CreateVector(values) : 0;
    }

    template <typename S> VectorOffset<const S*> structs(std::string_view field, const std::vector<S>& values)
    {
        return present(field) ? fbb.CreateVectorOfStructs(values) : 0;
    }

    VectorOffset<std::uint8_t> text(std::string_view field, const std::vector<std::uint8_t>& bytes)
    {
        return present(field) && !bytes.empty() ? fbb.CreateVector(bytes) : 0;
    }

    template <typename Child, typename ChildT, typename Pack>
    TablesOffset<Child> tables(std::string_view field, const std::vector<std::unique_ptr<ChildT>>& children,
                               Pack pack)
    {
        if (!present(field))
        {
            return 0;
        }
        std::vector<Offset<Child>> offsets;
        offsets.reserve(children.size());
        for (const auto& child : children)
        {
            offsets.push_back(pack(*child));
        }
        return fbb.CreateVector(offsets);
    }

    TablesOffset<cooked::CookedName> names(std::string_view field,
                                           const std::vector<std::unique_ptr<cooked::CookedNameT>>& names)
    {
        return tables<cooked::CookedName>(
            field, names,
            [this](const cooked::CookedNameT& name)
            { return cooked::CreateCookedName(fbb, text("CookedName.name", name.name)); });
    }

    template <typename Root>
    std::vector<std::uint8_t> finish(Offset<Root> root, std::string_view tag, std::string_view tableId)
    {
        fbb.Finish(root);
        return WrapCookedPayload(tag, tableId, std::span(fbb.GetBufferPointer(), fbb.GetSize()),
                                 options_.header);
    }

  private:
    const CookedAssetWriteOptions& options_;
};

// Adds the fields of one table by slot, for tables whose scalars must be written even when
// zero (so that -0.0 survives) or left out by name. Vectors and child tables are built with
// the packer before the table is started; a null offset is left out.
class CookedTableFields
{
  public:
    CookedTableFields(CookedAssetPacker& packer, std::string_view table)
        : packer_(packer), table_(table), start_(packer.fbb.StartTable())
    {
    }

    template <typename T> void scalar(int slot, std::string_view field, T value)
    {
        if (present(field))
        {
            packer_.fbb.AddElement<T>(offsetOf(slot), value);
        }
    }

    void boolean(int slot, std::string_view field, bool value)
    {
        scalar<std::uint8_t>(slot, field, value ? 1 : 0);
    }

    template <typename T> void offset(int slot, flatbuffers::Offset<T> value)
    {
        packer_.fbb.AddOffset(offsetOf(slot), value);
    }

    template <typename T> void structure(int slot, std::string_view field, const std::unique_ptr<T>& value)
    {
        if (value != nullptr && present(field))
        {
            packer_.fbb.AddStruct(offsetOf(slot), value.get());
        }
    }

    template <typename Table> flatbuffers::Offset<Table> end()
    {
        return flatbuffers::Offset<Table>(packer_.fbb.EndTable(start_));
    }

  private:
    static flatbuffers::voffset_t offsetOf(int slot)
    {
        return flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slot));
    }

    bool present(std::string_view field) const
    {
        std::string qualified(table_);
        qualified += '.';
        qualified += field;
        return packer_.present(qualified);
    }

    CookedAssetPacker& packer_;
    std::string_view table_;
    flatbuffers::uoffset_t start_;
};

} // namespace native::cooked_writer
