/*
 * Turns a coded notice into the text the windows show: a fixed table maps each known code to its
 * Japanese wording, and NoticeText looks a notice up there by its code. A notice whose code the
 * table lacks is shown in its own words instead, so a new code still reaches the user, only
 * untranslated. The table is built once and shared by every caller for the rest of the run.
 */
#include "ui/NoticeTexts.h"

#include <map>
#include <string>

namespace tsc {
namespace {

// The Japanese of every coded notice the windows show, by its code: the fit's warnings, marks and
// failures (fit/FitWarnings.h, fit/GlowFit.h) and the analyses' notices (analysis/).
const std::map<std::string, QString>& JapaneseNotices() {
  // A function-local static, so the map is built on the first call only, and that first
  // initialisation is thread-safe under C++11 rules. Keys are compared as exact byte strings, so
  // "cancelled" matches and "Cancelled" does not. Were a code listed twice, std::map keeps the
  // first entry's text.
  static const std::map<std::string, QString> texts = {
      {"not_converged", QStringLiteral("当てはめが評価回数の上限までに収束しませんでした。値は最後のステップのものです。")},
      {"errors_undetermined", QStringLiteral("データから標準誤差が決まりません。この反応次数とバックグラウンドでは、曲線がこのピーク数を支えないかもしれません。")},
      {"peak_at_edge", QStringLiteral("ピーク温度がデータの端にあります。ピークが測定範囲の外にあるかもしれません。")},
      {"order_at_bound", QStringLiteral("次数 b が範囲の端にあります。")},
      {"peak_undetermined", QStringLiteral("データからほとんど決まらないピークがあります（標準誤差が値を超えています）。")},
      {"peaks_merged", QStringLiteral("隣り合うピークが重なりました。曲線のピークはもっと少ないかもしれません。")},
      {"strong_correlation", QStringLiteral("強く相関するパラメータがあります（|r| > 0.99）。データからは区別できません。")},
      {"residual_structure", QStringLiteral("残差に系統的な傾向があります。ピークかバックグラウンドが足りないかもしれません。")},
      {"at_lower_bound", QStringLiteral("パラメータが下限に達しました（誤差はありません）。")},
      {"at_upper_bound", QStringLiteral("パラメータが上限に達しました（誤差はありません）。")},
      {"frequency_out_of_range", QStringLiteral("頻度因子 s が妥当な範囲 1E3〜1E20 /s の外にあります。")},
      {"undetermined", QStringLiteral("データからパラメータが決まりません。")},
      {"strongly_correlated", QStringLiteral("パラメータが他のパラメータと強く相関しています（|r| > 0.99）。")},
      {"area_out_of_range", QStringLiteral("面積が負か、測定曲線の面積の 2 倍を超えています。")},
      // The measured curve's reader (fit/MeasuredCurve.h).
      {"heating_rate_unknown", QStringLiteral("時間の列の範囲が短すぎて、温度上昇率を測れません。")},
      {"heating_rate_not_positive", QStringLiteral("時間とともに温度が上がっていません。温度上昇率を測れません。")},
      {"heating_not_linear", QStringLiteral("昇温が直線的ではありません。温度上昇率が途中で変わっています。")},
      {"temperature_steps_back", QStringLiteral("温度が途中で下がっている行があります。点はそのまま使います。")},
      // Why a fit failed (TFitResult::failureCode, fit/GlowFit.h and ui/FitRunner.h).
      {"bad_input", QStringLiteral("曲線か当てはめの条件が当てはめに使えません。")},
      {"bad_constraints", QStringLiteral("ピークの条件（開始値・固定値・範囲）が正しくありません。")},
      {"no_peak", QStringLiteral("曲線のノイズから抜け出るピークが見つかりません。グラフをクリックしてピークを置いてください。")},
      {"too_few_points", QStringLiteral("点の数が当てはめるパラメータの数に足りません。ピークを減らすか、バックグラウンドをなしにしてください。")},
      {"no_finite_fit", QStringLiteral("どの開始点からも有限な当てはめが得られませんでした。ピークの位置や開始値を変えてください。")},
      {"not_finite_at_optimum", QStringLiteral("最適点でモデルが有限になりません。ピークの位置や開始値を変えてください。")},
      {"derived_out_of_range", QStringLiteral("最適点の値から頻度因子や面積が計算できません（桁があふれます）。")},
      {"cancelled", QStringLiteral("当てはめを取り消しました。")},
      {"out_of_memory", QStringLiteral("メモリが足りません。")},
      {"internal_error", QStringLiteral("当てはめの途中で予期しないエラーが起きました。")},
      {"fit_failed", QStringLiteral("当てはめができませんでした。")},
      {"initial_rise_above_fraction", QStringLiteral("範囲がピークの最大値の決めた割合より上まで達しています。E は低めに出ます")},
      {"initial_rise_past_maximum", QStringLiteral("範囲がピークの頂点を越えています。初期立ち上がり法の前提が成り立ちません")},
      {"initial_rise_other_peak",
       QStringLiteral("立ち上がりの下の方で電流がふたたび増えています (別のピークか背景)。範囲はその手前までです")},
      {"bucci_range_into_next_peak", QStringLiteral("範囲から T* までの間に別のピークがあります。τ がゆがみます")},
      {"bucci_not_straight", QStringLiteral("Bucci プロットが直線になっていません (一次の速度論でないか、ピークが重なっています)")},
      {"bucci_end_before_tail", QStringLiteral("T* で電流がまだ残っています。残りの面積が足りず τ が短く出ます")},
      {"heating_rate_row_left_out", QStringLiteral("ピーク温度の求まらない曲線を直線から外しました")},
      {"heating_rate_too_few_rates", QStringLiteral("異なる昇温速度の曲線が 3 本未満です。直線を引けません")},
      {"charge_curve_cut", QStringLiteral("曲線の端で電流が残っています。電荷は端で打ち切られ、少なめに出ます")},
      {"partial_heating_no_stop", QStringLiteral("Tstop のない曲線を外しました")},
      {"partial_heating_row_left_out", QStringLiteral("ピークや E の求まらない曲線を外しました")},
      {"thermal_sampling_line_left_out", QStringLiteral("Bucci の直線の引けない曲線を外しました")},
      {"compensation_lines_do_not_meet",
       QStringLiteral("直線は誤差の範囲で一点に交わりません。補償点として読むのは誤りのもとです")},
      {"compensation_untested", QStringLiteral("直線が 2 本だけです。2 本は必ず交わるので、補償則は確かめられません")},
      {"compensation_lines_parallel", QStringLiteral("直線が平行で交わりません")},
      {"background_extrapolated", QStringLiteral("背景の曲線の範囲外では端の値を使いました")},
  };
  // Returns a reference to the one static map, which lives until the program ends, so callers hold
  // no copy and never pay for rebuilding it.
  return texts;
}

}  // namespace

// Finds notice.code in the table and returns its Japanese text, so code "cancelled" gives
// 当てはめを取り消しました。. Any other code, the empty one included unless the table lists it, gives
// notice.text, so the caller always receives some text.
QString NoticeText(const TNotice& notice) {
  // Both calls to JapaneseNotices return the same static map, so comparing found with that map's
  // end() is comparing iterators of one container, as it must be.
  const auto found = JapaneseNotices().find(notice.code);
  // The fallback reads notice.text as UTF-8, so the reader's own wording in any script comes
  // through unchanged.
  return found != JapaneseNotices().end() ? found->second : QString::fromStdString(notice.text);
}

}  // namespace tsc
