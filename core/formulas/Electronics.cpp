#include "core/formulas/Electronics.h"

#include "core/MathLib.h"
#include "core/formulas/Constants.h"

namespace kv {

CapacitorLife CapacitorLifeOf(const CapacitorDesign& in) {
  const double p = in.power;
  const double uMax = in.maxVoltage;
  const double uMin = in.minVoltage;
  const double frec = in.rippleFrequency;
  const double fMain = in.mainsFrequency;
  const double c = in.capacitance;

  CapacitorLife out{};
  out.minCapacitance = StoreDouble(Ext(2.0) * p / ((Ext(uMax) * uMax - Ext(uMin) * uMin) * frec));
  out.minCapacitanceMicro = Ext(out.minCapacitance) * 1000000;
  out.minCapacitancePico = Ext(out.minCapacitance) * 1000000000000;
  const double tc = out.chargeTime = StoreDouble(Ext(Acos(StoreDouble(Ext(uMin) / uMax))) / (Ext(kTwoPi) * fMain));
  const double tdc = out.dischargeTime = StoreDouble(Ext(1.0) / frec - tc);
  const double icPeak = out.chargePeak = StoreDouble((Ext(uMax) - uMin) * c / tc);
  const double iCrms = out.chargeRms = Sqrt(StoreDouble(Ext(icPeak) * icPeak * tc * frec));
  const double idcPeak = out.dischargePeak = StoreDouble((Ext(uMax) - uMin) * c / tdc);
  const double iDccrms = out.dischargeRms = Sqrt(StoreDouble(Ext(idcPeak) * idcPeak * tdc * frec));
  // The capacitor carries the charge current during Tc and the discharge current during TDC,
  // never both at once, and their mean is zero: all of it is ripple, whose square is the sum of
  // the two mean squares.
  const double iRms = out.rippleRms = Sqrt(StoreDouble(Ext(iCrms) * iCrms + Ext(iDccrms) * iDccrms));
  const double pLoss = out.lossPower = StoreDouble(Ext(iRms) * iRms * in.lossResistance);
  const double tCore = out.coreTemp = StoreDouble(Ext(pLoss) * in.thermalResistance + in.surfaceTemp);
  // The margin is multiplied by 0.1, as the rule is written.
  out.life = StoreDouble(Ext(Pow(2.0, StoreDouble((Ext(in.maxTemp) - tCore) * 0.1))) * in.ratedLife);
  return out;
}

}  // namespace kv
