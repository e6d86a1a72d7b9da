begin
  Print('before');
  raise Exception.Create('Bad record ' + IntToStr(7));
end.
