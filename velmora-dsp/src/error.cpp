/*
 * Turns an error into readable text by choosing a prefix from its kind and putting it before the
 * stored message; a kind without a case leaves the message bare.
 */
#include "velmora-dsp/error.hpp"

namespace velmora_dsp {

std::string AnalysisError::describe() const {
    const char* prefix = "";
    switch (kind) {
        case AnalysisErrorKind::InvalidInput: prefix = "Invalid input: "; break;
        case AnalysisErrorKind::Decoding: prefix = "Decoding error: "; break;
        case AnalysisErrorKind::Processing: prefix = "Processing error: "; break;
        case AnalysisErrorKind::NotImplemented: prefix = "Not implemented: "; break;
        case AnalysisErrorKind::Numerical: prefix = "Numerical error: "; break;
    }
    return prefix + message;
}

}  // namespace velmora_dsp
