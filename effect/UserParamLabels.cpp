/*
 * Words settings and their differences for the user in English or Chinese. DescribeDifference
 * looks up the settings stored at a difference's index, keeps those whose bits changed, and labels
 * them through UserParamLabel, which takes its field words from WordsOf. A difference that matches
 * no setting falls back to its own name and texts.
 */
#include "effect/UserParamLabels.h"

#include "effect/Channels.h"

namespace velmora {
namespace {

struct FieldWords {
  const char* english;
  const char* chinese;
};

// There is no default case, so compilers that check enum switches can warn when a new UserField
// has no words here.
FieldWords WordsOf(UserField field) {
  switch (field) {
    case UserField::Master: return {"Master volume", "总音量"};
    case UserField::NoiseGate: return {"Noise gate", "噪声门"};
    case UserField::Volume: return {"volume", "音量"};
    case UserField::Mute: return {"mute", "静音"};
    case UserField::Phase: return {"phase", "相位"};
    case UserField::Delay: return {"delay", "延时"};
    case UserField::HighPass: return {"high-pass frequency", "高通频率"};
    case UserField::HighPassType: return {"high-pass type", "高通类型"};
    case UserField::HighPassSlope: return {"high-pass slope", "高通斜率"};
    case UserField::LowPass: return {"low-pass frequency", "低通频率"};
    case UserField::LowPassType: return {"low-pass type", "低通类型"};
    case UserField::LowPassSlope: return {"low-pass slope", "低通斜率"};
    case UserField::Threshold: return {"threshold", "阈值"};
    case UserField::Attack: return {"attack", "启动时间"};
    case UserField::Release: return {"release", "释放时间"};
    case UserField::EqBypass: return {"EQ bypass", "EQ 直通"};
    case UserField::EqFreq: return {"frequency", "频率"};
    case UserField::EqQ: return {"Q", "Q 值"};
    case UserField::EqGain: return {"gain", "增益"};
  }
  // Reached only for a value outside the listed cases; the label then ends after its channel and
  // band parts.
  return {"", ""};
}

}  // namespace

std::string UserParamLabel(const UserParam& param, LabelLanguage language) {
  const FieldWords words = WordsOf(param.field);
  const bool english = language == LabelLanguage::English;
  std::string label;
  // A negative channel or band means the setting has none, and that part is left out.
  if (param.channel >= 0) {
    label = std::string(ChannelLabel(param.channel)) + " ";
  }
  if (param.band >= 0) {
    // Bands count from 0 but are shown from 1: band 2 with EqGain gives "band 3 gain" or "第3段增益"
    // after the channel.
    const std::string number = std::to_string(param.band + 1);
    label += english ? "band " + number + " " : "第" + number + "段";
  }
  label += english ? words.english : words.chinese;
  return label;
}

// One index may hold several settings, so one difference can give several entries. Values 0101 and
// 0100 (binary) differ in the lowest bit, so only settings whose mask contains that bit are
// listed.
std::vector<UserDifference> DescribeDifference(const ParamDifference& difference, LabelLanguage language) {
  std::vector<UserDifference> out;
  for (const UserParam* param : UserParamNames::OfIndex(difference.index)) {
    // Only the bits of this setting count: a mute mask differs in the channels whose
    // bit differs.
    if (((difference.valueA ^ difference.valueB) & param->mask) == 0) continue;
    out.push_back(UserDifference{difference.index, UserParamLabel(*param, language),
                                 UserValueText(*param, difference.valueA), UserValueText(*param, difference.valueB)});
  }
  // Also reached when the changed bits lie outside every mask, so the result always has at least
  // one entry. The language has no effect on this one.
  if (out.empty()) {
    out.push_back(UserDifference{difference.index, std::string(difference.name), difference.textA, difference.textB});
  }
  return out;
}

}  // namespace velmora
