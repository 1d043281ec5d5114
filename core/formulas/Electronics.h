#pragma once
// The capacitor life design: the smoothing capacitor after a rectifier and its expected life.
// Each value is formed at extended precision and stored as a double before the next step uses
// it; a division by zero, an invalid operation or a stored result beyond the double range
// raises at that step (kv::EMathError). The arc cosine, square roots and power come from the
// mathematics library, which reports its errors and goes on with its error value.
#include "core/FloatMath.h"

namespace kv {

struct CapacitorDesign {
  double power;              // P, W
  double maxVoltage;         // Umax, V
  double minVoltage;         // Umin, V
  double rippleFrequency;    // frec, Hz
  double mainsFrequency;     // fmain, Hz
  double capacitance;        // C, F
  double lossResistance;     // R, Ω
  double surfaceTemp;        // Ta, °C
  double thermalResistance;  // Rth
  double maxTemp;            // TMax, °C
  double ratedLife;          // Lo, h
};

struct CapacitorLife {
  double minCapacitance;       // Cmin = 2·P ÷ ((Umax² − Umin²)·frec)
  Ext minCapacitanceMicro;     // Cmin × 1e6, unrounded
  Ext minCapacitancePico;      // Cmin × 1e12, unrounded
  double chargeTime;           // Tc = acos(Umin ÷ Umax) ÷ (2π·fmain)
  double dischargeTime;        // TDC = 1 ÷ frec − Tc
  double chargePeak;           // Icpeak = (Umax − Umin)·C ÷ Tc
  double chargeRms;            // I_CRMS = sqrt(Icpeak²·Tc·frec)
  double dischargePeak;        // Idcpeak = (Umax − Umin)·C ÷ TDC
  double dischargeRms;         // I_DCCRMS = sqrt(Idcpeak²·TDC·frec)
  double rippleRms;            // I_RMS = sqrt(I_CRMS² + I_DCCRMS²)
  double lossPower;            // Ploss = I_RMS²·R
  double coreTemp;             // Tcore = Ploss·Rth + Ta
  double life;                 // Lx = 2^((TMax − Tcore)·0.1)·Lo
};
// Computes the fields in the order above (the scaled capacitances, which cannot fault, with
// Cmin); the library calls are acos, sqrt, sqrt, sqrt, pow, once each.
CapacitorLife CapacitorLifeOf(const CapacitorDesign& in);

}  // namespace kv
