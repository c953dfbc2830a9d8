#pragma once
// "xml_data_loader": a discrete parameter chooses one of a set of XML data files (one per item,
// looked up in the resource folders). Whenever it moves to another item, the loader reads that
// item's file into a connection matrix of 8 destinations by 6 sources (bit destination × 6 +
// source - 1, counted from the least significant bit of byte 0) and writes the 6 bytes into a
// data parameter, from where they reach the engine.
//
//   <xml_data_loader src="Algorithm" dest="AlgorithmMatrix">
//     <child path="algorithms/algo1.xml"/> ...
//   </xml_data_loader>
//
// A data file: <rootnode><dest id="2"><src id="1"/><src id="6"/></dest></rootnode>. An entry
// outside the matrix (destination 0 to 7, source 1 to 6) makes the whole file refused: nothing
// is written. Nothing leaves the notification; problems are logged.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

class IParamManager;
struct ActionCreateArgs;

class XMLDataLoader : public IParamAction {
public:
    static constexpr size_t kMatrixBytes = 6;
    static constexpr int32_t kDestinationCount = 8;
    static constexpr int32_t kSourceCount = 6;
    // The change source of the matrix writes.
    static constexpr int32_t kWriteSource = 2;

    // Throws CException: "Attribute (src) required not defined" (also dest, path),
    // "[XMLDataLoader] SrcParam must be discrete: " + name, "[XMLDataLoader] Unknown node " + tag,
    // "[XMLDataLoader] Number of child:  " + files + " != Numbers of param values: " + items.
    static std::unique_ptr<XMLDataLoader> Create(const ActionCreateArgs& inArgs);

    // Registers with the source parameter when a controller is given.
    XMLDataLoader(uint32_t inSourceParam, uint32_t inDestParam, std::vector<std::string> inFiles,
                  IParamManager* inController);
    ~XMLDataLoader() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override;

    const std::vector<std::string>& GetFiles() const { return mFiles; }
    std::vector<uint8_t> GetBits() const;

private:
    void Load(const std::string& inPath);

    uint32_t mSourceParam;
    uint32_t mDestParam;
    std::vector<std::string> mFiles;
    IParamManager* mController;
    std::vector<uint8_t> mBits;
    float mLastValue = -1.f;
    mutable std::mutex mMutex;
};

} // namespace Volmane::WrapperLib
