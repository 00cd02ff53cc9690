#include "telnet_negotiator.h"

namespace fossil::telnet {

namespace {

bool DoorWill(std::uint8_t option) {
  return option == kOptionEcho || option == kOptionSuppressGoAhead || option == kOptionBinary;
}

bool ClientMay(std::uint8_t option) {
  return option == kOptionBinary || option == kOptionSuppressGoAhead;
}

void Put(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
  out.insert(out.end(), {kIac, verb, option});
}

}  // namespace

void Negotiator::Offer(std::vector<std::uint8_t>& out) {
  for (const std::uint8_t option : {kOptionEcho, kOptionSuppressGoAhead, kOptionBinary}) {
    if (local_[option] == Side::kNo) {
      local_[option] = Side::kAsked;
      Put(out, kWill, option);
    }
  }
  if (remote_[kOptionBinary] == Side::kNo) {
    remote_[kOptionBinary] = Side::kAsked;
    Put(out, kDo, kOptionBinary);
  }
}

void Negotiator::Answer(OptionRequest request, std::vector<std::uint8_t>& out) {
  const std::uint8_t option = request.option;
  switch (request.verb) {
    case kDo:
      if (!DoorWill(option)) {
        Put(out, kWont, option);
      } else if (local_[option] == Side::kNo) {
        local_[option] = Side::kYes;
        Put(out, kWill, option);
      } else {
        local_[option] = Side::kYes;  // the answer to our offer
      }
      break;
    case kDont:
      if (local_[option] == Side::kYes) Put(out, kWont, option);
      local_[option] = Side::kNo;
      break;
    case kWill:
      if (!ClientMay(option)) {
        Put(out, kDont, option);
      } else if (remote_[option] == Side::kNo) {
        remote_[option] = Side::kYes;
        Put(out, kDo, option);
      } else {
        remote_[option] = Side::kYes;
      }
      break;
    case kWont:
      if (remote_[option] == Side::kYes) Put(out, kDont, option);
      remote_[option] = Side::kNo;
      break;
    default:
      break;
  }
}

}  // namespace fossil::telnet
