/*
 * Wraps the ONNX Runtime C API for building sessions, making float tensors, running a model and
 * reading its outputs. Creating options, sessions or tensors needs a runtime bound earlier in the
 * process; later calls take the api pointer from the object they are given. A caller builds
 * SessionOptions, adjusts them, loads a Session, feeds named Values to run_session, then picks a
 * result with find_output and reads it through f32_tensor_view. Runtime failures that reach the
 * caller carry the text of the OrtStatus, which is released on the way.
 */
#include "onnx-core/session.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "onnx-core/packed.hpp"
#include "onnx-core/runtime.hpp"

namespace onnx_core::session {

namespace {

using identity::ModelRuntimeError;
using runtime::take_status_message;

constexpr const char* not_bound_text = "ONNX Runtime is not bound in this process";

// Turns the null of an unbound runtime into an error text, so callers can pass it on like other
// failures.
std::expected<const runtime::BoundRuntime*, std::string> require_runtime() {
    const runtime::BoundRuntime* r = runtime::bound_runtime();
    if (r == nullptr) return std::unexpected(not_bound_text);
    return r;
}

// Asks for the count first and then for each name by index, so the result keeps the model's own
// order. run_session relies on that order to pair names with output values.
std::expected<std::vector<std::string>, std::string> names(const Session& session, bool inputs) {
    const OrtApi* api = session.api();
    std::size_t count = 0;
    OrtStatus* status = inputs ? api->SessionGetInputCount(session.get(), &count)
                               : api->SessionGetOutputCount(session.get(), &count);
    if (status != nullptr) return std::unexpected(take_status_message(api, status));
    OrtAllocator* allocator = nullptr;
    if (OrtStatus* s = api->GetAllocatorWithDefaultOptions(&allocator)) return std::unexpected(take_status_message(api, s));
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        status = inputs ? api->SessionGetInputName(session.get(), i, allocator, &name)
                        : api->SessionGetOutputName(session.get(), i, allocator, &name);
        if (status != nullptr) return std::unexpected(take_status_message(api, status));
        // The runtime allocated this name, so it is copied and then freed through the same
        // allocator.
        out.emplace_back(name);
        // A failed free does not spoil a name already copied; only its status has to be released.
        if (OrtStatus* s = api->AllocatorFree(allocator, name)) api->ReleaseStatus(s);
    }
    return out;
}

// The number of values the shape holds, which must be the number given.
std::expected<std::size_t, std::string> shape_element_count(std::span<const std::int64_t> shape, std::size_t given) {
    // Starting at 1 makes an empty shape a scalar with one value. A shape of {2, 3} needs 6
    // values, and one with a zero dimension needs none.
    std::size_t count = 1;
    for (const std::int64_t d : shape) {
        // Refused before the cast, which would turn -1 into a huge unsigned number.
        if (d < 0) return std::unexpected("tensor shape has a negative dimension");
        count *= static_cast<std::size_t>(d);
    }
    if (count != given)
        return std::unexpected("tensor shape holds " + std::to_string(count) + " values, given " + std::to_string(given));
    return count;
}

}  // namespace

// Sets a flag that makes a Run using these options stop early with an error. The flag stays set,
// so a later run with the same options stops as well.
std::expected<void, std::string> RunOptions::set_terminate() const {
    if (OrtStatus* s = handle_.api()->RunOptionsSetTerminate(handle_.get()))
        return std::unexpected(take_status_message(handle_.api(), s));
    return {};
}

// Builds options for CPU execution with memory patterns off and one inter-op thread. The setters
// below can adjust the result before load_model_session takes it.
std::expected<SessionOptions, std::string> new_session_builder(unsigned intra_op_threads) {
    auto r = require_runtime();
    if (!r) return std::unexpected(r.error());
    const OrtApi* api = (*r)->api;
    OrtSessionOptions* raw = nullptr;
    if (OrtStatus* s = api->CreateSessionOptions(&raw)) return std::unexpected(take_status_message(api, s));
    // Nothing further down releases raw by hand, so it is wrapped before the next call that can
    // fail.
    SessionOptions options(api, raw);
    if (OrtStatus* s = api->DisableMemPattern(raw)) return std::unexpected(take_status_message(api, s));
    // Only the CPU provider, without its arena; a registration failure leaves the default.
    using AppendCpu = OrtStatus* (*)(OrtSessionOptions*, int);
    // This function is exported by the library and is not part of the OrtApi table, so it is
    // looked up by name through the bound handle. A library without the export simply skips the
    // step.
    if (auto append = reinterpret_cast<AppendCpu>(dlsym((*r)->library, "OrtSessionOptionsAppendExecutionProvider_CPU"))) {
        if (OrtStatus* s = append(raw, 0)) api->ReleaseStatus(s);
    }
    // The runtime reads 0 as a request to choose the count itself, so 0 becomes 1 here. Taking the
    // minimum before the cast keeps large unsigned values from turning negative: 5000 gives 1024.
    const int threads = intra_op_threads == 0 ? 1 : static_cast<int>(std::min(intra_op_threads, 1024u));
    if (OrtStatus* s = api->SetIntraOpNumThreads(raw, threads)) return std::unexpected(take_status_message(api, s));
    if (OrtStatus* s = api->SetInterOpNumThreads(raw, 1)) return std::unexpected(take_status_message(api, s));
    return options;
}

std::expected<void, std::string> set_graph_optimization_level(SessionOptions& options, GraphOptimizationLevel level) {
    const OrtApi* api = options.api();
    if (OrtStatus* s = api->SetSessionGraphOptimizationLevel(options.get(), level))
        return std::unexpected(take_status_message(api, s));
    return {};
}

// Session config entries are text pairs, so the flag is passed as "1" or "0". Spinning threads
// wait busily for work, which trades processor time for latency.
std::expected<void, std::string> set_intra_op_spinning(SessionOptions& options, bool spin) {
    const OrtApi* api = options.api();
    if (OrtStatus* s = api->AddSessionConfigEntry(options.get(), "session.intra_op.allow_spinning", spin ? "1" : "0"))
        return std::unexpected(take_status_message(api, s));
    return {};
}

// Takes the options by value, so they end with this call. A missing model is reported before an
// unbound runtime, and each failure here becomes an unavailable error.
std::expected<Session, ModelRuntimeError> load_model_session(SessionOptions options, const std::filesystem::path& model_path) {
    const auto resolved = packed::resolve_packed_model_path(model_path);
    if (!resolved) return std::unexpected(ModelRuntimeError::unavailable("ONNX model file was not found: " + model_path.string()));
    auto r = require_runtime();
    if (!r) return std::unexpected(ModelRuntimeError::unavailable(r.error()));
    const OrtApi* api = (*r)->api;
    OrtSession* raw = nullptr;
    // A packed model has to be decoded in memory first, while a plain one is left for the runtime
    // to read from its path.
    if (packed::is_packed_model_file(*resolved)) {
        // Receives the original path and resolves it again by the same rule. The buffer is freed
        // at the end of this branch, once the session has been created.
        auto bytes = packed::read_model_bytes(model_path);
        if (!bytes) return std::unexpected(ModelRuntimeError::unavailable(bytes.error()));
        if (OrtStatus* s = api->CreateSessionFromArray((*r)->env, bytes->data(), bytes->size(), options.get(), &raw))
            return std::unexpected(ModelRuntimeError::unavailable(take_status_message(api, s)));
    } else {
        if (OrtStatus* s = api->CreateSession((*r)->env, resolved->c_str(), options.get(), &raw))
            return std::unexpected(ModelRuntimeError::unavailable(take_status_message(api, s)));
    }
    return Session(api, raw);
}

std::expected<std::vector<std::string>, std::string> session_input_names(const Session& session) {
    return names(session, true);
}

std::expected<std::vector<std::string>, std::string> session_output_names(const Session& session) {
    return names(session, false);
}

// Returned as a shared pointer, so one holder can call set_terminate while another is still inside
// run_session.
std::expected<std::shared_ptr<RunOptions>, std::string> new_run_options() {
    auto r = require_runtime();
    if (!r) return std::unexpected(r.error());
    const OrtApi* api = (*r)->api;
    OrtRunOptions* raw = nullptr;
    if (OrtStatus* s = api->CreateRunOptions(&raw)) return std::unexpected(take_status_message(api, s));
    return std::make_shared<RunOptions>(api, raw);
}

// Copies the values into memory the runtime allocates, so the caller's buffer may go away after
// the return. Use make_f32_tensor_over to avoid the copy.
std::expected<Value, std::string> make_f32_tensor(std::span<const std::int64_t> shape, std::span<const float> values) {
    auto r = require_runtime();
    if (!r) return std::unexpected(r.error());
    const OrtApi* api = (*r)->api;
    // The count must match before the copy below, because the tensor's storage is sized from shape
    // while memcpy is sized from values.
    auto count = shape_element_count(shape, values.size());
    if (!count) return std::unexpected(count.error());
    OrtAllocator* allocator = nullptr;
    if (OrtStatus* s = api->GetAllocatorWithDefaultOptions(&allocator)) return std::unexpected(take_status_message(api, s));
    OrtValue* raw = nullptr;
    if (OrtStatus* s = api->CreateTensorAsOrtValue(allocator, shape.data(), shape.size(),
                                                   ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw))
        return std::unexpected(take_status_message(api, s));
    // Wrapped before the next call, so a failure there does not leave the tensor without an owner.
    Value value(api, raw);
    void* data = nullptr;
    if (OrtStatus* s = api->GetTensorMutableData(raw, &data)) return std::unexpected(take_status_message(api, s));
    // An empty span may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(float));
    return value;
}

// Makes a tensor that points straight at the caller's floats. The buffer behind values must
// outlive the returned Value and any run that uses it.
std::expected<Value, std::string> make_f32_tensor_over(std::span<const std::int64_t> shape,
                                                       std::span<const float> values) {
    auto r = require_runtime();
    if (!r) return std::unexpected(r.error());
    const OrtApi* api = (*r)->api;
    auto count = shape_element_count(shape, values.size());
    if (!count) return std::unexpected(count.error());
    OrtMemoryInfo* info = nullptr;
    if (OrtStatus* s = api->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &info))
        return std::unexpected(take_status_message(api, s));
    OrtValue* raw = nullptr;
    // The API takes a mutable pointer, hence the const_cast, and a length in bytes: 6 floats are
    // passed as 24.
    OrtStatus* s = api->CreateTensorWithDataAsOrtValue(info, const_cast<float*>(values.data()), values.size() * sizeof(float),
                                                      shape.data(), shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw);
    // Released before the status is examined, so success and failure both free it.
    api->ReleaseMemoryInfo(info);  // the tensor keeps its own copy of the description
    if (s != nullptr) return std::unexpected(take_status_message(api, s));
    return Value(api, raw);
}

// Feeds the given inputs and requests all of the model's outputs. Input order is free because the
// runtime matches by name, but each Value pointer must be non-null, as it is dereferenced here.
std::expected<std::vector<NamedValue>, std::string> run_session(const Session& session, const RunOptions* run_options,
                                                                std::span<const std::pair<std::string, const Value*>> inputs) {
    const OrtApi* api = session.api();
    auto output_names = session_output_names(session);
    if (!output_names) return std::unexpected(output_names.error());
    // These arrays only borrow pointers, so inputs and output_names must stay unchanged until Run
    // returns.
    std::vector<const char*> in_names;
    std::vector<const OrtValue*> in_values;
    for (const auto& [name, value] : inputs) {
        in_names.push_back(name.c_str());
        in_values.push_back(value->get());
    }
    std::vector<const char*> out_names;
    for (const auto& n : *output_names) out_names.push_back(n.c_str());
    // A null entry asks the runtime to allocate that output itself.
    std::vector<OrtValue*> out_values(out_names.size(), nullptr);
    OrtStatus* s = api->Run(session.get(), run_options != nullptr ? run_options->get() : nullptr, in_names.data(),
                            in_values.data(), in_values.size(), out_names.data(), out_names.size(), out_values.data());
    // The outputs are wrapped before the status is checked, so any value filled in before a
    // failure still gets an owner.
    std::vector<NamedValue> outputs;
    outputs.reserve(out_values.size());
    for (std::size_t i = 0; i < out_values.size(); ++i)
        outputs.push_back(NamedValue{(*output_names)[i], Value(api, out_values[i])});
    if (s != nullptr) return std::unexpected(take_status_message(api, s));
    return outputs;
}

// Returns a pointer into the vector, valid only while the vector is alive and unchanged. An entry
// with a matching name but no value is passed over, and null means nothing was found.
const Value* find_output(const std::vector<NamedValue>& outputs, std::string_view name) {
    for (const auto& o : outputs)
        if (o.name == name && o.value) return &o.value;
    return nullptr;
}

// The shape is copied into the view but the data is not, so the view must not outlive the Value.
// Anything but a float tensor is refused before its memory is touched.
std::expected<F32TensorView, std::string> f32_tensor_view(const Value& value) {
    const OrtApi* api = value.api();
    int is_tensor = 0;
    if (OrtStatus* s = api->IsTensor(value.get(), &is_tensor)) return std::unexpected(take_status_message(api, s));
    if (is_tensor == 0) return std::unexpected("value is not a tensor");
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (OrtStatus* s = api->GetTensorTypeAndShape(value.get(), &info)) return std::unexpected(take_status_message(api, s));
    // Frees the shape info on each later return, including the error ones. It is set up only after
    // the info was obtained.
    struct InfoRelease {
        const OrtApi* api;
        OrtTensorTypeAndShapeInfo* info;
        ~InfoRelease() { api->ReleaseTensorTypeAndShapeInfo(info); }
    } release{api, info};
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    if (OrtStatus* s = api->GetTensorElementType(info, &type)) return std::unexpected(take_status_message(api, s));
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        return std::unexpected("tensor element type " + std::to_string(static_cast<int>(type)) + " is not float");
    // The rank comes first because GetDimensions fills an array the caller has already sized. A
    // scalar has rank 0 and an empty shape, yet still counts one element.
    std::size_t dims = 0;
    if (OrtStatus* s = api->GetDimensionsCount(info, &dims)) return std::unexpected(take_status_message(api, s));
    F32TensorView view;
    view.shape.resize(dims);
    if (OrtStatus* s = api->GetDimensions(info, view.shape.data(), dims)) return std::unexpected(take_status_message(api, s));
    std::size_t count = 0;
    if (OrtStatus* s = api->GetTensorShapeElementCount(info, &count)) return std::unexpected(take_status_message(api, s));
    void* data = nullptr;
    if (OrtStatus* s = api->GetTensorMutableData(value.get(), &data)) return std::unexpected(take_status_message(api, s));
    // count is a number of floats, not bytes.
    view.data = std::span<const float>(static_cast<const float*>(data), count);
    return view;
}

}  // namespace onnx_core::session
