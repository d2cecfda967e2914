#include "Fast/Codecs/MessagePerPacketAssembler.h"

#include <exception>
#include <new>

namespace Fast {
namespace Codecs {

bool MessagePerPacketAssembler::serviceQueue(Communication::Receiver& receiver)
{
    while (Communication::LinkedBuffer* buffer = receiver.getBuffer(false)) {
        bool goOn = true;
        try {
            goOn = decodeBuffer(buffer->get(), buffer->used());
        } catch (const std::bad_alloc&) {
            // decodeBuffer has dropped the packet already
            receiver.releaseBuffer(buffer);
            throw;
        } catch (const std::exception& e) {
            // the buffer goes back whatever happened, or the stream would stall
            receiver.releaseBuffer(buffer);
            dropPacket();
            if (!reportDecodingError(e.what())) {
                return false;
            }
            continue;
        }
        receiver.releaseBuffer(buffer);
        if (!goOn) {
            return false;
        }
    }
    return true;
}

} // namespace Codecs
} // namespace Fast
