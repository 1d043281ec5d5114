/*
 * Describes the smoothing-capacitor design as data: eleven fields, one calculation that reads them
 * by index, and twelve labelled results. The order of the fields ties the parts together, since
 * reads, the input vector and the brace list given to CapacitorLifeOf all count in it. The results
 * pair with their labels by position in the same way. The description is built at the first call
 * of the accessor and shared as a constant after that.
 */
#include "core/formulas/ElectronicsCalculator.h"

#include "core/formulas/Electronics.h"

namespace kv {

namespace {

Calculator MakeCapacitorLife() {
  Calculator c;
  c.title = QStringLiteral("电容寿命设计");
  c.inputs = {
      {"EditP", QStringLiteral("负载功率P(W)："), QStringLiteral("负载功率P（W）："), QStringLiteral("W"), QStringLiteral("1.0")},
      {"EditMaxV", QStringLiteral("输入电压最大值Umax(V)："), QStringLiteral("输入电压最大值UMax（V）："), QStringLiteral("V"),
       QStringLiteral("6.0")},
      {"EditMinV", QStringLiteral("输入电压最小值Umin(V)："), QStringLiteral("输入电压最小值UMin（V）："), QStringLiteral("V"),
       QStringLiteral("0.0")},
      {"EditFrecit", QStringLiteral("稳压电源频率frecit(Hz)："), QStringLiteral("稳压电源频率Frecit（Hz）："), QStringLiteral("Hz"),
       QStringLiteral("100")},
      {"EditFMain", QStringLiteral("电网电流频率Fmain(Hz)："), QStringLiteral("电网电流频率FMain（Hz）："), QStringLiteral("Hz"),
       QStringLiteral("50")},
      {"EditC", QStringLiteral("设计电容器的值C(F)："), QStringLiteral("设计电容容量C（F）："), QStringLiteral("F"),
       QStringLiteral("0.00750")},
      {"EditRESR", QStringLiteral("电容损耗电阻(Ω)："), QStringLiteral("电容损耗电阻R（Ω）："), QStringLiteral("Ω"), QStringLiteral("0.2")},
      {"EditTa", QStringLiteral("电容表面温度Ta(·C)："), QStringLiteral("电容表面温度Ta（℃）："), QStringLiteral("℃"), QStringLiteral("80")},
      {"EditRth", QStringLiteral("电容热阻Rth："), QStringLiteral("电容热阻Rth："), QString(), QStringLiteral("0.2")},
      {"EditTMax", QStringLiteral("最大工作温度TMax(·C)："), QStringLiteral("电容最大工作温度TMax（℃）："), QStringLiteral("℃"),
       QStringLiteral("120")},
      {"EditLo", QStringLiteral("设计电容寿命Lo(h)："), QStringLiteral("设计电容寿命Lo（h）："), QStringLiteral("h"), QStringLiteral("1E6")},
  };
  Calculation life;
  life.button = QStringLiteral("计算(&M)");
  life.reads = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Twelve entries for the thirteen fields of CapacitorLife: the loss power has none and shows
  // only through the core temperature formed from it. An entry added here needs a value at the
  // same place in compute.
  life.outputs = {
      {QStringLiteral("允许最小电容值Cmin（F）："), QStringLiteral("F")},
      {QStringLiteral("允许最小电容值Cmin（uF）："), QStringLiteral("uF")},
      {QStringLiteral("允许最小电容值Cmin（pF）："), QStringLiteral("pF")},
      {QStringLiteral("电容充电时间Tc（s）："), QStringLiteral("s")},
      {QStringLiteral("电容放电时间TDC（s）："), QStringLiteral("s")},
      {QStringLiteral("电容充电电流的峰值Icpeak（A）："), QStringLiteral("A")},
      {QStringLiteral("电容充电电流的有效值I_CRMS（A）："), QStringLiteral("A")},
      {QStringLiteral("电容放电电流的峰值Idcpeak（A）："), QStringLiteral("A")},
      {QStringLiteral("电容放电电流的有效值I_DCCRMS（A）："), QStringLiteral("A")},
      {QStringLiteral("整流模块后波纹电流I_RMS（A）："), QStringLiteral("A")},
      {QStringLiteral("电容器中心点温度（摄氏度）："), QStringLiteral("℃")},
      {QStringLiteral("电容器实际使用寿命（h）："), QStringLiteral("h")},
  };
  life.compute = [](const std::vector<double>& in) -> std::vector<long double> {
    // The values are in the declaration order of CapacitorDesign; its members are all doubles, so
    // a swapped pair would still compile. With 6.0 V, 0.0 V, 100 Hz and 50 Hz, Tc is acos(0) ÷
    // (2π·50) = 0.005 s and TDC is 0.01 − 0.005 = 0.005 s.
    const CapacitorLife r =
        CapacitorLifeOf({in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8], in[9], in[10]});
    // The scaled capacitances go out through value() so that they stay unrounded.
    return {r.minCapacitance, r.minCapacitanceMicro.value(), r.minCapacitancePico.value(), r.chargeTime,
            r.dischargeTime,  r.chargePeak,                  r.chargeRms,                  r.dischargePeak,
            r.dischargeRms,   r.rippleRms,                   r.coreTemp,                   r.life};
  };
  c.calculations = {life};
  return c;
}

}  // namespace

const Calculator& CapacitorLifeCalculator() {
  static const Calculator calculator = MakeCapacitorLife();
  return calculator;
}

}  // namespace kv
