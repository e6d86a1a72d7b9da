begin
  Print(Format('%.0f', [2.5]));
  Print(Format('%.0f', [3.5]));
  Print(Format('%.0f', [-2.5]));
  Print(Format('%.2f', [1.005]));
  Print(Format('%.2f', [2.675]));
  Print(Format('%.2f', [-1.005]));
  Print(Format('%.2f', [0.125]));
  Print(Format('%f', [1.5]));
  Print(Format('%.1f', [0.04]));
  Print(Format('%.2f', [-0.001]));
  Print(Format('%.3f', [9.9995]));
  Print(Format('%n', [1234567.125]));
  Print(Format('%.0n', [999.5]));
  Print(Format('%m', [1.005]));
  Print(Format('%.0m', [2.5]));
  Print(Format('%.2f', [123456789012.345]));
end.
